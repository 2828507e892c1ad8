#include "pages/expression_rule.h"

#include <set>

namespace {

// Whether the body written so far ends in "(?" or "\k", after which a "<"
// belongs to the pattern's syntax.
bool SyntaxNeedsLessThan(const std::string& written) {
  const size_t n = written.size();
  if (n < 2) return false;
  return (written[n - 2] == '(' && written[n - 1] == '?') || (written[n - 2] == '\\' && written[n - 1] == 'k');
}

}  // namespace

std::string RegexLiteralBody(const std::string& rule) {
  // A "/" gets a backslash unless one already escapes it: "\/" is how a rule
  // writes a slash, and escaping it again would end the literal early and
  // break the whole script. Line breaks and "<" are escaped so that nothing
  // ends the line or the script element; after an unpaired backslash only the
  // letters of the escape are added, so "\<" stays one escaped "<".
  //
  // "\x3C" reads as "<" in a pattern but for the "<" that the syntax of
  // "(?<" (a lookbehind or a group name) and "\k<" (a reference) needs; that
  // one stays as it is, unless "!--" follows, which would put the script
  // element's text into its escaped state. A raw "<" cannot start a closing
  // tag, since every "/" gets its backslash.
  std::string result;
  bool afterBackslash = false;
  for (size_t i = 0; i < rule.size(); ++i) {
    const char c = rule[i];
    if (c == '<' && !afterBackslash && SyntaxNeedsLessThan(result) && rule.compare(i + 1, 3, "!--") != 0) {
      result += c;
      continue;
    }
    const char* escape = c == '\n' ? "n" : c == '\r' ? "r" : c == '<' ? "x3C" : c == '/' ? "/" : nullptr;
    if (escape != nullptr) {
      if (!afterBackslash) result += '\\';
      result += escape;
      afterBackslash = false;
      continue;
    }
    result += c;
    afterBackslash = c == '\\' && !afterBackslash;
  }
  // A trailing lone backslash would escape the literal's closing "/".
  if (afterBackslash) result += '\\';
  return result;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctal(char c) { return c >= '0' && c <= '7'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
bool IsNameStart(char c) { return IsAsciiLetter(c) || c == '$' || c == '_'; }
bool IsNamePart(char c) { return IsNameStart(c) || IsDigit(c); }

// One atom of a class: a character with its code, a class escape (\d, \w
// ...), or a byte beyond ASCII, whose character depends on the page's
// encoding.
struct ClassAtom {
  enum Kind { kCharacter, kClassEscape, kForeign } kind;
  long code;
};

ClassAtom CharacterAtom(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 ? ClassAtom{ClassAtom::kCharacter, byte} : ClassAtom{ClassAtom::kForeign, 0};
}

// A recursive-descent reader of one literal body, by the grammar of
// ECMAScript patterns without the u flag and with the web browsers' extensions
// (Annex B). It only answers whether the body is valid; it builds nothing.
class PatternReader {
 public:
  PatternReader(std::string_view body, bool namedGroups) : body_(body), namedGroups_(namedGroups) {}

  // Reads the whole body; false at the first fault.
  bool Read() {
    if (!Disjunction()) return false;
    if (!AtEnd()) return false;  // a ")" without its "("
    for (const std::string& name : references_) {
      if (names_.count(name) == 0) return false;
    }
    return true;
  }

  bool sawGroupName() const { return !names_.empty(); }

 private:
  bool AtEnd() const { return at_ >= body_.size(); }
  char Peek(size_t ahead = 0) const { return at_ + ahead < body_.size() ? body_[at_ + ahead] : '\0'; }
  bool Has(size_t ahead) const { return at_ + ahead < body_.size(); }

  bool Disjunction() {
    if (!Alternative()) return false;
    while (!AtEnd() && Peek() == '|') {
      ++at_;
      if (!Alternative()) return false;
    }
    return true;
  }

  bool Alternative() {
    while (!AtEnd() && Peek() != '|' && Peek() != ')') {
      if (!Term()) return false;
    }
    return true;
  }

  // One assertion, or one atom with its optional quantifier.
  bool Term() {
    const char c = Peek();
    switch (c) {
      case '^':
      case '$': ++at_; return true;  // an assertion takes no quantifier
      case '*':
      case '+':
      case '?': return false;  // nothing to repeat
      case '/': return false;  // an unescaped slash would end the literal
      case '(': return Group();
      case '[':
        if (!CharacterClass()) return false;
        return OptionalQuantifier();
      case '\\': {
        if (!Has(1)) return false;
        const char escaped = Peek(1);
        if (escaped == 'b' || escaped == 'B') {
          at_ += 2;
          return true;
        }
        if (!AtomEscape()) return false;
        return OptionalQuantifier();
      }
      case '{':
        if (BracedQuantifierLength() != 0) return false;  // a quantifier with nothing before it
        ++at_;
        return OptionalQuantifier();
      default: ++at_; return OptionalQuantifier();  // ".", "]", "}" and every other character
    }
  }

  // A group, a lookahead or a lookbehind; the lookaheads and groups may take
  // a quantifier, a lookbehind may not.
  bool Group() {
    ++at_;  // "("
    bool quantifiable = true;
    if (Peek() == '?') {
      const char kind = Peek(1);
      if (kind == ':' || kind == '=' || kind == '!') {
        at_ += 2;
      } else if (kind == '<' && (Peek(2) == '=' || Peek(2) == '!')) {
        at_ += 3;
        quantifiable = false;
      } else if (kind == '<') {
        at_ += 2;
        std::string name;
        if (!GroupName(name)) return false;
        if (!names_.insert(name).second) return false;  // not every browser takes a name twice
      } else {
        return false;  // modifier groups and unknown forms
      }
    }
    if (!Disjunction()) return false;
    if (Peek() != ')' || AtEnd()) return false;
    ++at_;
    return quantifiable ? OptionalQuantifier() : true;
  }

  // A group name up to its ">", ASCII identifier characters only.
  bool GroupName(std::string& name) {
    if (!IsNameStart(Peek()) || AtEnd()) return false;
    while (!AtEnd() && IsNamePart(Peek())) name += body_[at_++];
    if (AtEnd() || Peek() != '>') return false;
    ++at_;
    return true;
  }

  // An escape outside a class, from its backslash; every "\x" is valid but
  // a "\k" where the pattern names groups, which must name one of them.
  bool AtomEscape() {
    const char escaped = Peek(1);
    if (escaped == 'k' && namedGroups_) {
      at_ += 2;
      if (Peek() != '<' || AtEnd()) return false;
      ++at_;
      std::string name;
      if (!GroupName(name)) return false;
      references_.insert(name);
      return true;
    }
    if (escaped == 'c' && !IsAsciiLetter(Peek(2))) {
      ++at_;  // the backslash alone, and then "c" as itself
      return true;
    }
    at_ += 2;
    return true;
  }

  // The length of "{n}", "{n,}" or "{n,m}" at the reading position, 0 when
  // there is none; with n > m the quantifier is invalid, which is -1.
  long BracedQuantifierLength() const {
    size_t i = at_ + 1;
    const size_t lowStart = i;
    while (i < body_.size() && IsDigit(body_[i])) ++i;
    const std::string_view low = body_.substr(lowStart, i - lowStart);
    if (low.empty() || i >= body_.size()) return 0;
    if (body_[i] == '}') return static_cast<long>(i + 1 - at_);
    if (body_[i] != ',') return 0;
    const size_t highStart = ++i;
    while (i < body_.size() && IsDigit(body_[i])) ++i;
    const std::string_view high = body_.substr(highStart, i - highStart);
    if (i >= body_.size() || body_[i] != '}') return 0;
    if (!high.empty() && NumberAbove(low, high)) return -1;
    return static_cast<long>(i + 1 - at_);
  }

  // Whether the decimal digits a stand for a larger number than b.
  static bool NumberAbove(std::string_view a, std::string_view b) {
    auto significant = [](std::string_view digits) {
      size_t first = digits.find_first_not_of('0');
      return first == std::string_view::npos ? std::string_view() : digits.substr(first);
    };
    a = significant(a);
    b = significant(b);
    return a.size() != b.size() ? a.size() > b.size() : a > b;
  }

  bool OptionalQuantifier() {
    const char c = Peek();
    if (AtEnd()) return true;
    if (c == '*' || c == '+' || c == '?') {
      ++at_;
    } else if (c == '{') {
      const long length = BracedQuantifierLength();
      if (length < 0) return false;
      if (length == 0) return true;  // a "{" of its own, read by the next term
      at_ += static_cast<size_t>(length);
    } else {
      return true;
    }
    if (!AtEnd() && Peek() == '?') ++at_;  // lazy
    return true;
  }

  bool CharacterClass() {
    ++at_;  // "["
    if (!AtEnd() && Peek() == '^') ++at_;
    while (true) {
      if (AtEnd()) return false;  // the class, and so the literal, never ends
      if (Peek() == ']') {
        ++at_;
        return true;
      }
      ClassAtom first{};
      if (!ReadClassAtom(first)) return false;
      if (Peek() != '-' || !Has(1) || Peek(1) == ']') continue;
      ++at_;  // "-"
      ClassAtom last{};
      if (!ReadClassAtom(last)) return false;
      // A class escape at either end makes a union with "-"; two characters
      // must stand in order, and the order of bytes beyond ASCII is the
      // page's encoding's.
      if (first.kind == ClassAtom::kClassEscape || last.kind == ClassAtom::kClassEscape) continue;
      if (first.kind == ClassAtom::kForeign || last.kind == ClassAtom::kForeign) return false;
      if (first.code > last.code) return false;
    }
  }

  bool ReadClassAtom(ClassAtom& atom) {
    const char c = Peek();
    if (c != '\\') {
      ++at_;
      atom = CharacterAtom(c);
      return true;
    }
    if (!Has(1)) return false;
    const char e = Peek(1);
    switch (e) {
      case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
        at_ += 2;
        atom = {ClassAtom::kClassEscape, 0};
        return true;
      case 'b': at_ += 2; atom = {ClassAtom::kCharacter, 8}; return true;
      case 'f': at_ += 2; atom = {ClassAtom::kCharacter, 12}; return true;
      case 'n': at_ += 2; atom = {ClassAtom::kCharacter, 10}; return true;
      case 'r': at_ += 2; atom = {ClassAtom::kCharacter, 13}; return true;
      case 't': at_ += 2; atom = {ClassAtom::kCharacter, 9}; return true;
      case 'v': at_ += 2; atom = {ClassAtom::kCharacter, 11}; return true;
      case 'c': {
        const char letter = Peek(2);
        if (Has(2) && (IsAsciiLetter(letter) || IsDigit(letter) || letter == '_')) {
          at_ += 3;
          atom = {ClassAtom::kCharacter, letter % 32};
        } else {
          ++at_;  // the backslash as itself; "c" follows as an atom
          atom = {ClassAtom::kCharacter, '\\'};
        }
        return true;
      }
      case 'x': atom = HexEscape(2); return true;
      case 'u': atom = HexEscape(4); return true;
      case 'k':
        if (namedGroups_) return false;
        at_ += 2;
        atom = {ClassAtom::kCharacter, 'k'};
        return true;
      default: break;
    }
    if (IsOctal(e)) {
      // A legacy octal escape: up to three digits from 0-3, two from 4-7.
      at_ += 1;
      long code = 0;
      const size_t most = e <= '3' ? 3 : 2;
      for (size_t taken = 0; taken < most && !AtEnd() && IsOctal(Peek()); ++taken) {
        code = code * 8 + (body_[at_++] - '0');
      }
      atom = {ClassAtom::kCharacter, code};
      return true;
    }
    at_ += 2;
    atom = CharacterAtom(e);  // an escape of the character itself
    return true;
  }

  // "\x" with two hex digits or "\u" with four, from its backslash: the code
  // they give; without them the letter stands for itself.
  ClassAtom HexEscape(size_t digits) {
    const char letter = Peek(1);
    long code = 0;
    for (size_t i = 2; i < 2 + digits; ++i) {
      if (!Has(i) || !IsHex(Peek(i))) {
        at_ += 2;
        return {ClassAtom::kCharacter, letter};
      }
      code = code * 16 + HexValue(Peek(i));
    }
    at_ += 2 + digits;
    return {ClassAtom::kCharacter, code};
  }

  std::string_view body_;
  bool namedGroups_;
  size_t at_ = 0;
  std::set<std::string> names_;
  std::set<std::string> references_;
};

// A line or paragraph separator (U+2028, U+2029) in UTF-8 ends a literal for
// a page read as UTF-8; raw line feeds and carriage returns are escaped by
// RegexLiteralBody, but a body may still carry them.
bool HasLineTerminator(std::string_view body) {
  if (body.find_first_of("\n\r") != std::string_view::npos) return true;
  return body.find("\xE2\x80\xA8") != std::string_view::npos || body.find("\xE2\x80\xA9") != std::string_view::npos;
}

}  // namespace

bool IsUsableRegexLiteralBody(std::string_view body) {
  if (body.empty() || HasLineTerminator(body)) return false;
  // As browsers do: read without named groups first; a pattern that names a
  // group is read again with them, where "\k" must name one.
  PatternReader plain(body, false);
  if (!plain.Read()) return false;
  if (!plain.sawGroupName()) return true;
  PatternReader named(body, true);
  return named.Read();
}
