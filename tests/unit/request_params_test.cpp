#include <gtest/gtest.h>

#include "frame/request_params.h"
#include "test_host.h"

namespace {

void Parse(TestRequest& request) { ParseRequestParameters(request.ecb()); }

}  // namespace

TEST(QueryParameters, FollowTheTokenRule) {
  struct Case {
    std::string query, name, expected;
  };
  const Case cases[] = {
      {"page=SYSTEM_TASKS&AJAX=1", "page", "SYSTEM_TASKS"},
      {"a=1&a=2", "a", "2"},
      {"&&a&b=2&", "b", "2"},
      {"&&a&b=2&", "a", ""},
      {"=x", "", "x"},
      {"a=b=c", "a", "b=c"},
      {"a%20b=c%2Bd+e", "a b", "c+d e"},
      {"a+b=1", "a b", "1"},
      {"v=%4", "v", "4"},
      {"v=50%", "v", "50"},
      {"v=%", "v", ""},
      {"v=%00abc", "v", ""},
      {"v=ab%00c", "v", "ab"},
      {"v=%41%4a%4A%4g", "v", "AJJP"},
      // Digits of negative value ("=" is -26) still give the formula's low 8 bits.
      {"v=%=1", "v", "a"},
      {"v=%1=", "v", "\xF6"},
      {"Page=X", "page", ""},
  };
  for (const Case& c : cases) {
    TestRequest request;
    request.Query(c.query);
    Parse(request);
    EXPECT_EQ(GetQueryParam(c.name), c.expected) << c.query;
  }
}

TEST(QueryParameters, MissingNamesAreNotAdded) {
  TestRequest request;
  request.Query("&&a&b=2&");
  Parse(request);
  EXPECT_EQ(GetQueryParam("a"), "");
  EXPECT_EQ(g_queryParams.size(), 1u);
  EXPECT_EQ(g_queryParams.count("a"), 0u);
}

TEST(QueryParameters, AjaxOnlyForExactlyOne) {
  const std::pair<std::string, bool> cases[] = {
      {"AJAX=1", true}, {"AJAX=true", false}, {"AJAX=01", false}, {"page=x", false}, {"ajax=1", false}};
  for (const auto& [query, ajax] : cases) {
    TestRequest request;
    request.Query(query);
    Parse(request);
    EXPECT_EQ(IsAjaxRequest(request.ecb()), ajax) << query;
  }
}

TEST(QueryParameters, ServerVariableOver999CharactersCountsAsAbsent) {
  std::string base = "page=";
  TestRequest fits;
  fits.Query(base + std::string(999 - base.size(), 'x'));
  Parse(fits);
  EXPECT_EQ(GetQueryParam("page").size(), 999 - base.size());

  TestRequest tooLong;
  tooLong.Query(base + std::string(1000 - base.size(), 'x'));
  Parse(tooLong);
  EXPECT_TRUE(g_queryParams.empty());
  EXPECT_FALSE(ReadServerVariable(tooLong.ecb(), "QUERY_STRING").has_value());
}

TEST(ServerVariables, EmptyOrUnknownIsAbsent) {
  TestRequest request;
  EXPECT_FALSE(ReadServerVariable(request.ecb(), "REMOTE_USER").has_value());
  EXPECT_FALSE(ReadServerVariable(request.ecb(), "NO_SUCH_VARIABLE").has_value());
  request.User("anna");
  EXPECT_EQ(ReadServerVariable(request.ecb(), "REMOTE_USER").value_or(""), "anna");
}

TEST(BodyParameters, KeepNamesAsSentAndDecodeValues) {
  TestRequest request;
  request.Post("a%20b=c%2Bd+e&a+b=1&minute=*%2F5");
  Parse(request);
  EXPECT_EQ(GetPostParam("a%20b"), "c+d e");
  EXPECT_EQ(GetPostParam("a+b"), "1");
  EXPECT_EQ(GetPostParam("minute"), "*/5");
  EXPECT_EQ(GetPostParam("a b"), "");
}

TEST(BodyParameters, OnlyForAPostWithABody) {
  TestRequest post;
  post.Post("x=1");
  Parse(post);
  EXPECT_EQ(GetPostParam("x"), "1");

  TestRequest get;  // a GET after the POST sees none of its parameters
  Parse(get);
  EXPECT_TRUE(g_postParams.empty());

  TestRequest put;
  put.Post("x=1").Method("PUT");
  Parse(put);
  EXPECT_TRUE(g_postParams.empty());

  TestRequest lowerCase;
  lowerCase.Post("x=1").Method("post");
  Parse(lowerCase);
  EXPECT_TRUE(g_postParams.empty());

  TestRequest noLength;
  noLength.Method("POST").RawBody("x=1", 0, 3);
  Parse(noLength);
  EXPECT_TRUE(g_postParams.empty());
}

TEST(BodyParameters, ReadNoFurtherThanTheDeliveredBlock) {
  TestRequest request;
  request.Method("POST").RawBody("a=1&b=2&c=3", 7, 7);  // no NUL inside the seven delivered bytes
  Parse(request);
  EXPECT_EQ(GetPostParam("a"), "1");
  EXPECT_EQ(GetPostParam("b"), "2");
  EXPECT_EQ(GetPostParam("c"), "");

  TestRequest nul;
  nul.Method("POST").RawBody(std::string("a=1\0b=2", 7), 7, 7);
  Parse(nul);
  EXPECT_EQ(GetPostParam("a"), "1");
  EXPECT_EQ(GetPostParam("b"), "");
}

TEST(BodyParameters, PostDeliveredInPartIsRefused) {
  // The rest of a form that did not arrive would read as unticked boxes.
  TestRequest earlier;
  earlier.Query("page=X").Post("a=1");
  Parse(earlier);
  TestRequest request;
  request.Method("POST").RawBody("a=12345&b=2", 11, 4);
  try {
    Parse(request);
    ADD_FAILURE() << "a partial body was taken";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "The request was not received whole.");
  }
  EXPECT_TRUE(g_queryParams.empty());  // nothing of the earlier request is left
  EXPECT_TRUE(g_postParams.empty());

  TestRequest get;  // only a form counts; a GET's body is never read
  get.Method("GET").RawBody("a=1", 3, 1);
  Parse(get);
  EXPECT_TRUE(g_postParams.empty());
}

TEST(BodyParameters, LongBodiesAndTokensArriveWhole) {
  // Nothing is cut: a value that was typed is stored as typed, or not at all.
  std::string longValue(3000, 'v');
  std::string body = "first=1&long=" + longValue + "&" + std::string(4000, 'p') + "=2&last=3";
  ASSERT_GT(body.size(), 4095u);
  TestRequest request;
  request.Post(body);
  Parse(request);
  EXPECT_EQ(GetPostParam("first"), "1");
  EXPECT_EQ(GetPostParam("long"), longValue);
  EXPECT_EQ(GetPostParam(std::string(4000, 'p')), "2");
  EXPECT_EQ(GetPostParam("last"), "3");
}

TEST(UrlDecode, DecodesIntoTheCallersBuffer) {
  char out[16];
  EXPECT_EQ(UrlDecode("a+%41", 5, out), 3);
  EXPECT_STREQ(out, "a A");
  EXPECT_EQ(UrlDecode("abc", 0, out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(UrlDecode("abc", -4, out), 0);
  // Only the given length is read, even where the text goes on.
  EXPECT_EQ(UrlDecode("%41BC", 2, out), 1);
  EXPECT_STREQ(out, "4");
}

TEST(HexDigitValue, ComputesWithoutValidation) {
  const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', 16}, {'=', -26}};
  for (const auto& [c, value] : cases) EXPECT_EQ(HexDigitValue(c), value) << c;
}
