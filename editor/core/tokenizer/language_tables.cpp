/*
 * Builds the built-in languages' keyword sets and the rows that tie a language id to its set and
 * its line-comment marker, and answers lookups on both. A KeywordList does its sorting and
 * indexing once in its constructor, so that contains, which a colourer may ask for each
 * identifier, is a bit test and a short scan. LanguageTables fills its lists first, then rows that
 * point at them, then the lookup containers copied from the rows. Callers reach all of this
 * through one shared constant instance, created on first use, and findLanguageRow searches its
 * rows.
 */
#include "editor/core/tokenizer/language_tables.h"

#include <algorithm>

namespace korvane::editor {

// Delegates so that the index is built in one place. Only the views are copied, not their
// characters: the text behind them must outlive the list, as string literals do.
KeywordList::KeywordList(std::initializer_list<std::string_view> words)
    : KeywordList(std::vector<std::string_view>(words)) {}

// Keeps the words in the order given in _words and a second copy, grouped by first byte, for
// lookup. The copy is taken from _words after the move, so _words has to be declared before
// _byFirstByte in the class.
KeywordList::KeywordList(std::vector<std::string_view> words)
    : _words(std::move(words)), _byFirstByte(_words) {
  // The sort and the grouping below read byte 0 of every word, which an empty view doesn't have.
  // Empty words stay in _words but can never match.
  std::erase_if(_byFirstByte, [](std::string_view w) { return w.empty(); });
  std::stable_sort(_byFirstByte.begin(), _byFirstByte.end(),
                   [](std::string_view a, std::string_view b) {
                     // Compared as unsigned so that the order agrees with the walk over 0 to 255
                     // below. With a signed char, bytes from 0x80 up would sort first and the walk
                     // would stall on them.
                     return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
                   });
  // Turns the sorted words into ranges: the words starting with byte b are [_groupStart[b],
  // _groupStart[b + 1]). For the css list the order is charset, font-face, import, keyframes,
  // media, supports, so 'c' starts at 0, 'd' to 'f' at 1 and 'g' at 2. The group of 'f' is [1, 2),
  // and that of 'd' is [1, 1), which is empty.
  std::size_t at = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    // Offsets are stored in 16 bits, so a list may hold at most 65535 non-empty words.
    _groupStart[b] = static_cast<std::uint16_t>(at);
    while (at < _byFirstByte.size() && static_cast<unsigned char>(_byFirstByte[at][0]) == b) ++at;
  }
  // The extra entry closes the group of byte 255, so a lookup can read first + 1 without a special
  // case.
  _groupStart[256] = static_cast<std::uint16_t>(at);
  for (std::string_view w : _words) {
    // Bit n is set when some word has n bytes. The json words have 4 or 5, which gives 16 + 32 =
    // 48. Words of 64 bytes or more are left out because shifting a 64-bit value that far is
    // undefined; contains skips the filter for them.
    if (w.size() < 64) _lengths |= std::uint64_t{1} << w.size();
  }
}

// Matches the exact bytes, so case matters. With the json list, "nil" is turned away by its length
// alone: bit 3 is 8, and 8 & 48 is 0. "trim" passes the filter, is compared with "true" and fails.
bool KeywordList::contains(std::string_view word) const {
  // Most identifiers fail the length filter; the rest are compared with the few keywords that
  // share their first byte.
  if (word.empty()) return false;
  // The size test must come first, as it guards the shift. A longer word goes on to the comparison
  // and is still answered correctly.
  if (word.size() < 64 && (_lengths & (std::uint64_t{1} << word.size())) == 0) return false;
  // Unsigned because it is used as an index: a byte of a UTF-8 sequence could otherwise be
  // negative.
  const auto first = static_cast<unsigned char>(word[0]);
  // Within a group the words keep their table order and are not sorted further, so this has to be
  // a linear scan, not a binary search.
  for (std::size_t i = _groupStart[first]; i < _groupStart[first + 1]; ++i) {
    if (_byFirstByte[i] == word) return true;
  }
  return false;
}

namespace {

// Lookup is case-sensitive, so both spellings have to be listed. "select" and "SELECT" match,
// while a mixed "Select" does not. A new keyword needs both forms added.
KeywordList sqlKeywords() {
  // Each word is followed by its upper-case form.
  static constexpr std::string_view kPairs[] = {
      "select",     "SELECT",     "from",       "FROM",       "where",       "WHERE",
      "insert",     "INSERT",     "into",       "INTO",       "values",      "VALUES",
      "update",     "UPDATE",     "set",        "SET",        "delete",      "DELETE",
      "create",     "CREATE",     "table",      "TABLE",      "drop",        "DROP",
      "alter",      "ALTER",      "index",      "INDEX",      "view",        "VIEW",
      "join",       "JOIN",       "left",       "LEFT",       "right",       "RIGHT",
      "inner",      "INNER",      "outer",      "OUTER",      "on",          "ON",
      "as",         "AS",         "and",        "AND",        "or",          "OR",
      "not",        "NOT",        "null",       "NULL",       "is",          "IS",
      "in",         "IN",         "between",    "BETWEEN",    "like",        "LIKE",
      "order",      "ORDER",      "by",         "BY",         "group",       "GROUP",
      "having",     "HAVING",     "limit",      "LIMIT",      "offset",      "OFFSET",
      "union",      "UNION",      "all",        "ALL",        "distinct",    "DISTINCT",
      "count",      "COUNT",      "sum",        "SUM",        "avg",         "AVG",
      "min",        "MIN",        "max",        "MAX",        "exists",      "EXISTS",
      "case",       "CASE",       "when",       "WHEN",       "then",        "THEN",
      "else",       "ELSE",       "end",        "END",        "begin",       "BEGIN",
      "commit",     "COMMIT",     "rollback",   "ROLLBACK",   "transaction", "TRANSACTION",
      "primary",    "PRIMARY",    "key",        "KEY",        "foreign",     "FOREIGN",
      "references", "REFERENCES", "constraint", "CONSTRAINT", "default",     "DEFAULT",
      "true",       "TRUE",       "false",      "FALSE",
  };
  // The array is copied into a vector, and the views in it point at string literals, so they stay
  // valid after this function returns.
  return KeywordList(std::vector<std::string_view>(std::begin(kPairs), std::end(kPairs)));
}

}  // namespace

// The braces pick the initializer_list constructor, even for a list of two words such as toml's.
// The order of words within a list has no effect on what matches.
LanguageTables::LanguageTables()
    : typescript{"import",   "export",    "from",      "const",      "let",       "var",
                 "function", "return",    "if",        "else",       "for",       "while",
                 "do",       "switch",    "case",      "break",      "continue",  "new",
                 "this",     "class",     "extends",   "implements", "interface", "type",
                 "enum",     "namespace", "module",    "declare",    "abstract",  "readonly",
                 "public",   "private",   "protected", "static",     "async",     "await",
                 "try",      "catch",     "finally",   "throw",      "typeof",    "instanceof",
                 "in",       "of",        "as",        "is",         "keyof",     "void",
                 "null",     "undefined", "true",      "false",      "default",   "yield",
                 "super",    "delete"},
      python{"import",  "from",  "def",   "class",    "return", "if",     "elif",     "else",
             "for",     "while", "break", "continue", "pass",   "raise",  "try",      "except",
             "finally", "with",  "as",    "lambda",   "yield",  "global", "nonlocal", "assert",
             "del",     "in",    "not",   "and",      "or",     "is",     "True",     "False",
             "None",    "async", "await", "print",    "self"},
      rust{"fn",     "let",      "mut",    "const", "static", "struct", "enum", "impl",
           "trait",  "pub",      "use",    "mod",   "crate",  "super",  "self", "Self",
           "where",  "if",       "else",   "match", "loop",   "while",  "for",  "in",
           "break",  "continue", "return", "as",    "ref",    "move",   "type", "unsafe",
           "extern", "async",    "await",  "dyn",   "true",   "false"},
      html{"doctype", "html", "head", "body", "div", "span", "script", "style", "link", "meta"},
      css{"import", "media", "keyframes", "font-face", "supports", "charset"},
      json{"true", "false", "null"},
      markdown{},
      go{"package",   "import", "func",  "return", "var",    "const",  "type",     "struct",
         "interface", "map",    "chan",  "go",     "defer",  "select", "case",     "default",
         "if",        "else",   "for",   "range",  "switch", "break",  "continue", "fallthrough",
         "goto",      "true",   "false", "nil",    "make",   "new",    "len",      "cap",
         "append",    "delete", "copy",  "panic",  "recover"},
      java{"import",  "package",      "class",    "interface", "extends",  "implements", "public",
           "private", "protected",    "static",   "final",     "abstract", "void",       "int",
           "long",    "double",       "float",    "boolean",   "char",     "byte",       "short",
           "return",  "if",           "else",     "for",       "while",    "do",         "switch",
           "case",    "break",        "continue", "default",   "new",      "this",       "super",
           "try",     "catch",        "finally",  "throw",     "throws",   "instanceof", "enum",
           "assert",  "synchronized", "volatile", "transient", "native",   "null",       "true",
           "false"},
      swift{"import",  "class",    "struct",      "enum",     "protocol",    "extension",
            "func",    "var",      "let",         "return",   "if",          "else",
            "guard",   "switch",   "case",        "default",  "for",         "in",
            "while",   "repeat",   "break",       "continue", "fallthrough", "do",
            "try",     "catch",    "throw",       "throws",   "rethrows",    "public",
            "private", "internal", "fileprivate", "open",     "static",      "override",
            "final",   "mutating", "nonmutating", "lazy",     "weak",        "unowned",
            "self",    "Self",     "super",       "nil",      "true",        "false",
            "as",      "is",       "init",        "deinit",   "typealias",   "associatedtype",
            "where",   "async",    "await"},
      shell{"if",       "then",    "else",    "elif",   "fi",       "for",    "while", "do",
            "done",     "case",    "esac",    "in",     "function", "return", "local", "export",
            "readonly", "declare", "typeset", "unset",  "shift",    "exit",   "echo",  "printf",
            "read",     "test",    "set",     "source", "eval",     "exec",   "true",  "false",
            "cd",       "pwd",     "pushd",   "popd"},
      ruby{"def",     "class",  "module",      "end",         "if",
           "elsif",   "else",   "unless",      "while",       "until",
           "for",     "do",     "begin",       "rescue",      "ensure",
           "raise",   "return", "yield",       "require",     "require_relative",
           "include", "extend", "attr_reader", "attr_writer", "attr_accessor",
           "self",    "super",  "nil",         "true",        "false",
           "and",     "or",     "not",         "puts",        "print",
           "p",       "lambda", "proc",        "new"},
      php{"function", "class",     "interface", "trait",    "extends",   "implements", "public",
          "private",  "protected", "static",    "abstract", "final",     "return",     "if",
          "else",     "elseif",    "for",       "foreach",  "while",     "do",         "switch",
          "case",     "break",     "continue",  "default",  "match",     "new",        "echo",
          "print",    "var",       "const",     "use",      "namespace", "try",        "catch",
          "finally",  "throw",     "null",      "true",     "false",     "array",      "list",
          "isset",    "unset",     "empty"},
      yaml{"true", "false", "null", "yes", "no", "on", "off"},
      toml{"true", "false"},
      sql(sqlKeywords()),
      xml{"xml", "xmlns", "version", "encoding", "standalone"} {
  // Rows hold the addresses of this object's own lists, so a copied or moved LanguageTables would
  // still point into the object it came from. A list can serve several ids: javascript uses the
  // typescript one, so editing that list changes both. The last column is true for markdown alone.
  rows = {
      {"typescript", &typescript, "//", false},
      {"javascript", &typescript, "//", false},
      {"python", &python, "#", false},
      {"rust", &rust, "//", false},
      {"html", &html, "", false},
      {"css", &css, "", false},
      {"json", &json, "", false},
      {"markdown", &markdown, "", true},
      {"c", &rust, "//", false},
      {"cpp", &rust, "//", false},
      {"go", &go, "//", false},
      {"java", &java, "//", false},
      {"swift", &swift, "//", false},
      {"shell", &shell, "#", false},
      {"ruby", &ruby, "#", false},
      {"php", &php, "//", false},
      {"yaml", &yaml, "#", false},
      {"toml", &toml, "#", false},
      {"sql", &sql, "--", false},
      {"xml", &xml, "", false},
  };
  // The other containers are derived from the rows, so a language is added by a row and, if
  // needed, a list. supportedLanguages keeps row order. Ids should stay unique: for a repeated
  // one, emplace keeps the first entry while supportedLanguages would show the id twice.
  for (const LanguageRow& row : rows) {
    supportedLanguages.push_back(row.id);
    keywordsByLanguage.emplace(row.id, row.keywords);
    lineCommentByLanguage.emplace(row.id, row.lineComment);
  }
}

const LanguageTables& languageTables() {
  // Built on the first call, and the language guarantees that concurrent first callers wait for
  // one construction. Every caller gets the same object, so pointers to its rows and lists stay
  // valid until static objects are destroyed at exit.
  static const LanguageTables tables;
  return tables;
}

// Compares ids exactly, in row order, and gives nullptr for an unknown one, which the caller has
// to check. The scan covers twenty short ids; the returned pointer goes into the shared tables and
// is not owned by the caller.
const LanguageRow* findLanguageRow(std::string_view languageId) {
  for (const LanguageRow& row : languageTables().rows) {
    if (row.id == languageId) return &row;
  }
  return nullptr;
}

}  // namespace korvane::editor
