#include <gtest/gtest.h>

#include <chrono>

#include "frame/extension.h"
#include "frame/text_utils.h"

TEST(ReplaceAll, ReplacesLeftToRightWithoutRescanning) {
  struct Case {
    std::string text, pattern, replacement, expected;
  };
  const Case cases[] = {
      {"a|b||c", "|", "<br/>", "a<br/>b<br/><br/>c"},
      {"abc", "", "x", "abc"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"aaaaa", "aa", "b", "bba"},
      {"", "a", "b", ""},
      {"abc", "abc", "", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    ReplaceAll(text, c.pattern, c.replacement);
    EXPECT_EQ(text, c.expected) << c.text << " / " << c.pattern;
  }
}

// A table cell made only of separators is the worst case: each replacement
// must not move the rest of the text, or a million of them take minutes.
TEST(ReplaceAll, TakesTimeInProportionToTheText) {
  std::string text(1000000, '|');
  const auto started = std::chrono::steady_clock::now();
  ReplaceAll(text, "|", "<br/>");
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(text.size(), 5000000u);
  EXPECT_EQ(text.find_first_not_of("<br/>"), std::string::npos);
  EXPECT_EQ(text.compare(0, 10, "<br/><br/>"), 0);
  EXPECT_LT(elapsed, std::chrono::seconds(1));
}

// The alert's message stands in a double-quoted string of its own script
// element: a line break would end the string's line, and "</script>" the
// element, with the rest of the message running as markup.
TEST(EscapeForScript, EscapesWhatWouldEndTheStringOrTheScript) {
  EXPECT_EQ(EscapeForScript("\\\"x"), "\\\\\\\"x");
  EXPECT_EQ(EscapeForScript(""), "");
  EXPECT_EQ(EscapeForScript("it's 100%s"), "it's 100%s");
  EXPECT_EQ(EscapeForScript("a\nb\r</script><b>"), "a\\nb\\r\\x3C/script>\\x3Cb>");
  EXPECT_EQ(EscapeScriptString("a'b\\c\nd\re<f>\"%", '\''), "a\\'b\\\\c\\nd\\re\\x3Cf>\"%");
}

TEST(Compose, FillsPlaceholdersWithoutReadingValuesAsFormats) {
  EXPECT_EQ(Compose("<a href=\"?page=%s\">%s</a>", {"K", "T"}), "<a href=\"?page=K\">T</a>");
  EXPECT_EQ(Compose("x=%d;", {"-3"}), "x=-3;");
  EXPECT_EQ(Compose("[%s]", {"%s %d %n 100%"}), "[%s %d %n 100%]");
  EXPECT_EQ(Compose("height:100%; %s", {"v"}), "height:100%; v");
  EXPECT_EQ(Compose("%s and %s", {"one"}), "one and ");
}

TEST(HtmlEscape, WritesTheFiveMarkupCharactersAsReferences) {
  EXPECT_EQ(HtmlEscape("<script>a&b</script> \"q\" 'a'"),
            "&lt;script&gt;a&amp;b&lt;/script&gt; &quot;q&quot; &#39;a&#39;");
  EXPECT_EQ(HtmlEscape("plain | text 100%"), "plain | text 100%");
}

TEST(UrlEncode, KeepsUnreservedCharactersOnly) {
  EXPECT_EQ(UrlEncode("A-z_0.9~"), "A-z_0.9~");
  EXPECT_EQ(UrlEncode("a b&c#d+e%"), "a%20b%26c%23d%2Be%25");
  EXPECT_EQ(UrlEncode("\xE9"), "%E9");
}

TEST(ParseLeadingInt, ReadsLikeAtoi) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  const Case cases[] = {
      {"3abc", 3}, {" 2", 2},   {"abc", 0},         {"-1", -1},          {"", 0},
      {"+7", 7},   {"\t-12x", -12}, {"- 1", 0},    {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLeadingInt(c.text), c.expected) << c.text;
  EXPECT_EQ(ParseLeadingInt(nullptr), 0);
}

TEST(FolderOfPath, CutsAtTheLastSeparatorOfEitherKind) {
  EXPECT_EQ(FolderOfPath("\\Program Files\\Panelo\\QVPanelo.dll"), "\\Program Files\\Panelo");
  EXPECT_EQ(FolderOfPath("\\Panelo\\sub/QVPanelo.dll"), "\\Panelo\\sub");
  EXPECT_EQ(FolderOfPath("/srv/a\\b.dll"), "/srv/a");
  EXPECT_EQ(FolderOfPath("QVPanelo.dll"), "QVPanelo.dll");
  EXPECT_EQ(FolderOfPath("\\QVPanelo.dll"), "");
}
