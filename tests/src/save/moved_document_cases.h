// Documents holding a binary of subtype 0 (shown as its bytes) and an Int64 (shown as a plain
// number), moved or renamed while copies of their text are typed before, after, inside and
// outside them: what the save stores. The document's members keep their stored types at its new
// place; every copy is what its own text reads as. Shared by the save plan's test and the
// panel's, which saves them on both transports.
#pragma once

#include <string>
#include <utility>

namespace korvane::testing {

// The four fields are all plain C strings and the rows fill them by position, so swapping two
// fields would still compile and quietly change what each case means. The pointers refer to string
// literals, so a case owns nothing and can be copied freely. The second and fourth texts are bare
// member lists without outer braces, while the third is a whole document, so a user has to wrap
// the two lists, with the _id, before parsing them.
struct MovedDocumentCase {
  // Plain words saying what the edit does; it is the one field that is not JSON.
  const char* what;
  // Holds the short names BIN, L5 and so on, so it is no JSON until movedDocumentText has expanded
  // it. The order of members matters, since a renamed document is recognised partly by where it
  // stood.
  const char* stored;    // canonical Extended JSON members, beside the _id
  // Types are lost here: 5 may be an Int64 or an Int32, and [1, 2] a binary or an array, so only
  // the match with the stored document can tell them apart. Some cases use A9 and Z9 in this text
  // too, so it also needs movedDocumentText before it is parsed.
  const char* typed;     // the panel's text, without the _id
  // Members stand in the order of the typed text, not of the stored one. Where a moved document
  // has a typed copy, BIN and L5 mark the place that inherits the stored types, and INTS and I5
  // the copy that reads as plain numbers.
  const char* expected;  // canonical Extended JSON members, beside the _id
};

// BIN, INTS, L5, I5 and I1 in a case's text as the canonical values they stand for: the binary
// 01 02, the Int32 array [1, 2] that shows the same, an Int64 5, an Int32 5 and an Int32 1; A9
// and Z9 open and close nine documents, each the one member "a" of the one around it.
inline std::string movedDocumentText(std::string text) {
  std::string open, close;
  // Both strings grow in the same turn, joined by the comma operator, so the braces opened and
  // closed stay equal in number. A document written between A9 and Z9 is therefore the tenth
  // level: nine wrappers and itself.
  for (int i = 0; i < 9; ++i) open += R"({"a":)", close += "}";
  // No value here contains any of the names, and no name is part of another, so the order of the
  // entries makes no difference. A new entry must keep both rules. Names are replaced wherever
  // their letters occur, even inside a quoted string, so the cases keep to member names that
  // contain none of them.
  const std::pair<const char*, std::string> values[] = {
      {"A9", open},
      {"Z9", close},
      {"BIN", R"({"$binary":{"base64":"AQI=","subType":"00"}})"},
      {"INTS", R"([{"$numberInt":"1"},{"$numberInt":"2"}])"},
      {"L5", R"({"$numberLong":"5"})"},
      {"I5", R"({"$numberInt":"5"})"},
      {"I1", R"({"$numberInt":"1"})"},
  };
  // The text was taken by value, so these replacements leave the caller's string as it was.
  for (const auto& [name, value] : values) {
    const std::string n = name;
    // The search starts again from the beginning after each replacement and stops when the name is
    // gone; a value that contained its own name would make it run forever. For example, "n":L5
    // becomes "n":{"$numberLong":"5"}, where L5 no longer occurs.
    for (size_t at; (at = text.find(n)) != std::string::npos;) text.replace(at, n.size(), value);
  }
  // A text with none of the names, or an empty one, comes back unchanged.
  return text;
}

// In the first row, p.z and q.d both read {"k": [1, 2], "n": 5}, and p.z comes first, yet q.d gets
// BIN and L5 because it kept the name d; p.z gets INTS and I5. In the renaming rows the place
// decides instead: c stands between k and x, where d stood. An edited value keeps its stored kind:
// an Int64 5 typed as 6 is expected as an Int64 6, and the binary 01 02 typed as [1, 2, 3] as the
// binary 01 02 03. Being inline, the table is one object shared by every source that includes it.
inline const MovedDocumentCase kMovedDocumentCases[] = {
    {"moved into a later member, its text typed in an earlier one",
     R"("d":{"k":BIN,"n":L5},"p":{"x":true},"q":{"y":true})",
     R"({"p": {"x": true, "z": {"k": [1, 2], "n": 5}}, "q": {"y": true, "d": {"k": [1, 2], "n": 5}}})",
     R"("p":{"x":true,"z":{"k":INTS,"n":I5}},"q":{"y":true,"d":{"k":BIN,"n":L5}})"},
    {"moved into an earlier member, its text typed in a later one and at the top",
     R"("p":{"x":true},"d":{"k":BIN,"n":L5},"q":{"y":true})",
     R"({"p": {"x": true, "d": {"k": [1, 2], "n": 5}}, "q": {"y": true, "z": {"k": [1, 2], "n": 5}},)"
     R"( "w": {"k": [1, 2], "n": 5}})",
     R"("p":{"x":true,"d":{"k":BIN,"n":L5}},"q":{"y":true,"z":{"k":INTS,"n":I5}},)"
     R"("w":{"k":INTS,"n":I5})"},
    {"moved, its text typed inside it before its members", R"("d":{"k":BIN,"n":L5},"q":{"y":true})",
     R"({"q": {"y": true, "d": {"z": {"k": [1, 2], "n": 5}, "k": [1, 2], "n": 5}}})",
     R"("q":{"y":true,"d":{"z":{"k":INTS,"n":I5},"k":BIN,"n":L5}})"},
    {"moved with a member edited, its old text typed in an earlier member",
     R"("d":{"k":BIN,"n":L5,"s":"a"},"p":{"x":true},"q":{"y":true})",
     R"({"p": {"x": true, "z": {"k": [1, 2], "n": 5, "s": "a"}},)"
     R"( "q": {"y": true, "d": {"k": [1, 2], "n": 5, "s": "b"}}})",
     R"("p":{"x":true,"z":{"k":INTS,"n":I5,"s":"a"}},"q":{"y":true,"d":{"k":BIN,"n":L5,"s":"b"}})"},
    {"renamed, a member's text typed inside it before that member",
     R"("d":{"e":{"m":L5},"b":BIN},"x":true)",
     R"({"c": {"f": {"m": 5}, "e": {"m": 5}, "g": [1, 2], "b": [1, 2]}, "x": true})",
     R"("c":{"f":{"m":I5},"e":{"m":L5},"g":INTS,"b":BIN},"x":true)"},
    {"renamed, its text typed before and after it at the top",
     R"("k":"v","d":{"k":BIN,"n":L5},"x":true)",
     R"({"z": {"k": [1, 2], "n": 5}, "k": "v", "c": {"k": [1, 2], "n": 5}, "x": true,)"
     R"( "w": {"k": [1, 2], "n": 5}})",
     R"("z":{"k":INTS,"n":I5},"k":"v","c":{"k":BIN,"n":L5},"x":true,"w":{"k":INTS,"n":I5})"},
    {"renamed with a member edited, its old text typed before it",
     R"("k":"v","d":{"k":BIN,"n":L5,"s":"a"})",
     R"({"z": {"k": [1, 2], "n": 5, "s": "a"}, "k": "v", "c": {"k": [1, 2], "n": 5, "s": "b"}})",
     R"("z":{"k":INTS,"n":I5,"s":"a"},"k":"v","c":{"k":BIN,"n":L5,"s":"b"})"},
    {"renamed in a document, its members typed at the top and in a document before it",
     R"("o":{"d":{"k":BIN,"n":L5}})",
     R"({"k": [1, 2], "p": {"d": {"k": [1, 2]}, "n": 5}, "o": {"c": {"k": [1, 2], "n": 5}}, "n": 5})",
     R"("k":INTS,"p":{"d":{"k":INTS},"n":I5},"o":{"c":{"k":BIN,"n":L5}},"n":I5)"},
    {"a document inside one moved and edited, its text typed at the top before it",
     R"("d":{"e":{"k":BIN,"n":L5}},"q":{"y":true})",
     R"({"e": {"k": [1, 2], "n": 5}, "q": {"y": true, "d": {"e": {"k": [1, 2], "n": 5}, "t": 1}}})",
     R"("e":{"k":INTS,"n":I5},"q":{"y":true,"d":{"e":{"k":BIN,"n":L5},"t":I1}})"},
    {"a document renamed inside one moved, its text typed at the top under its old name",
     R"("d":{"e":{"k":BIN,"n":L5},"x":true},"q":{"y":true})",
     R"({"e": {"k": [1, 2], "n": 5}, "q": {"y": true, "d": {"f": {"k": [1, 2], "n": 5}, "x": true}}})",
     R"("e":{"k":INTS,"n":I5},"q":{"y":true,"d":{"f":{"k":BIN,"n":L5},"x":true}})"},
    {"an array inside one moved and edited, its text typed before it",
     R"("d":{"a":[L5,{"k":BIN}]},"q":{"y":true})",
     R"({"a": [5, {"k": [1, 2]}], "q": {"y": true, "d": {"a": [5, {"k": [1, 2]}], "t": 1}}})",
     R"("a":[I5,{"k":INTS}],"q":{"y":true,"d":{"a":[L5,{"k":BIN}],"t":I1}})"},
    {"two documents of equal text, one renamed and one moved, a copy after both",
     R"("d1":{"k":INTS,"n":I5},"x":true,"d2":{"k":BIN,"n":L5},"q":{"y":true})",
     R"({"c1": {"k": [1, 2], "n": 5}, "x": true, "q": {"y": true, "d2": {"k": [1, 2], "n": 5}},)"
     R"( "z": {"k": [1, 2], "n": 5}})",
     R"("c1":{"k":INTS,"n":I5},"x":true,"q":{"y":true,"d2":{"k":BIN,"n":L5}},)"
     R"("z":{"k":INTS,"n":I5})"},
    {"renamed with a member edited ten levels down, a copy of those levels typed before it",
     R"("x":true,"d":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":)"
     R"({"k":BIN,"n":L5,"s":"t"}}}}}}}}}}})",
     R"({"c": {"a": {"a": {"a": {"a": {"a": {"a": {"a": {"a": {"a": {"a": )"
     R"({"k": [1, 2], "n": 5, "s": "w"}}}}}}}}}}},)"
     R"( "x": true, "e": {"a": {"a": {"a": {"a": {"a": {"a": {"a": {"a": {"a": {"a": )"
     R"({"k": [1, 2], "n": 5, "s": "u"}}}}}}}}}}}})",
     R"("c":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"k":INTS,"n":I5,"s":"w"}}}}}}}}}}},"x":true,)"
     R"("e":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"a":{"k":BIN,"n":L5,"s":"u"}}}}}}}}}}})"},
    {"two members moved together into a new document, the first a number the second holds",
     R"("p":L5,"z":{"q":I5,"k":BIN})", R"({"w": {"p": 5, "z": {"q": 5, "k": [1, 2]}}})",
     R"("w":{"p":L5,"z":{"q":I5,"k":BIN}})"},
    {"moved out of a document the edit replaced with a number", R"("b":{"c":L5,"k":BIN},"x":true)",
     R"({"b": 1, "x": true, "c": 5, "k": [1, 2]})", R"("b":I1,"x":true,"c":L5,"k":BIN)"},
    {"an array of five equal documents ten levels deep renamed, one edited inside, a copy first",
     R"("x":true,"arr":[A9{"k":BIN,"n":L5,"s":"t"}Z9,A9{"k":BIN,"n":L5,"s":"t"}Z9,)"
     R"(A9{"k":BIN,"n":L5,"s":"t"}Z9,A9{"k":BIN,"n":L5,"s":"t"}Z9,A9{"k":BIN,"n":L5,"s":"t"}Z9])",
     R"({"c": A9{"k": [1, 2], "n": 5, "s": "t"}Z9, "x": true, "b": [A9{"k": [1, 2], "n": 5, "s": "u"}Z9,)"
     R"( A9{"k": [1, 2], "n": 5, "s": "t"}Z9, A9{"k": [1, 2], "n": 5, "s": "t"}Z9,)"
     R"( A9{"k": [1, 2], "n": 5, "s": "t"}Z9, A9{"k": [1, 2], "n": 5, "s": "t"}Z9]})",
     R"("c":A9{"k":INTS,"n":I5,"s":"t"}Z9,"x":true,"b":[A9{"k":BIN,"n":L5,"s":"u"}Z9,)"
     R"(A9{"k":BIN,"n":L5,"s":"t"}Z9,A9{"k":BIN,"n":L5,"s":"t"}Z9,A9{"k":BIN,"n":L5,"s":"t"}Z9,)"
     R"(A9{"k":BIN,"n":L5,"s":"t"}Z9])"},
    {"six members holding one document ten levels deep, all renamed, one edited inside, a copy "
     "first",
     R"("x":true,"m1":A9{"k":BIN,"n":L5,"s":"t"}Z9,"m2":A9{"k":BIN,"n":L5,"s":"t"}Z9,)"
     R"("m3":A9{"k":BIN,"n":L5,"s":"t"}Z9,"m4":A9{"k":BIN,"n":L5,"s":"t"}Z9,)"
     R"("m5":A9{"k":BIN,"n":L5,"s":"t"}Z9,"m6":A9{"k":BIN,"n":L5,"s":"t"}Z9)",
     R"({"c": A9{"k": [1, 2], "n": 5, "s": "t"}Z9, "x": true, "n1": A9{"k": [1, 2], "n": 5, "s": "t"}Z9,)"
     R"( "n2": A9{"k": [1, 2], "n": 5, "s": "t"}Z9, "n3": A9{"k": [1, 2], "n": 5, "s": "u"}Z9,)"
     R"( "n4": A9{"k": [1, 2], "n": 5, "s": "t"}Z9, "n5": A9{"k": [1, 2], "n": 5, "s": "t"}Z9,)"
     R"( "n6": A9{"k": [1, 2], "n": 5, "s": "t"}Z9})",
     R"("c":A9{"k":INTS,"n":I5,"s":"t"}Z9,"x":true,"n1":A9{"k":BIN,"n":L5,"s":"t"}Z9,)"
     R"("n2":A9{"k":BIN,"n":L5,"s":"t"}Z9,"n3":A9{"k":BIN,"n":L5,"s":"u"}Z9,)"
     R"("n4":A9{"k":BIN,"n":L5,"s":"t"}Z9,"n5":A9{"k":BIN,"n":L5,"s":"t"}Z9,)"
     R"("n6":A9{"k":BIN,"n":L5,"s":"t"}Z9)"},
    {"two documents of an array swapped",
     R"("y":[{"name":"first","qty":L5},{"name":"second","qty":I5}])",
     R"({"y": [{"name": "second", "qty": 5}, {"name": "first", "qty": 5}]})",
     R"("y":[{"name":"second","qty":I5},{"name":"first","qty":L5}])"},
    {"an array sorted, one element edited where it now stands", R"("s":[L5,BIN,I1,{"k":L5}])",
     R"({"s": [1, 5, {"k": 5}, [1, 2, 3]]})",
     R"("s":[I1,L5,{"k":L5},{"$binary":{"base64":"AQID","subType":"00"}}])"},
    {"values wrapped under their own names", R"("a":L5,"b":BIN,"x":true)",
     R"({"a": {"v": 5}, "b": [[1, 2]], "x": true})", R"("a":{"v":L5},"b":[BIN],"x":true)"},
    {"a value moved into the array that replaced its document", R"("b":{"c":L5,"k":BIN})",
     R"({"b": [5, [1, 2]]})", R"("b":[L5,BIN])"},
    {"an array's document edited where it stood: a member edited, one removed, one added, an "
     "element of its array edited",
     R"("y":[{"name":"first","qty":L5,"old":true,"v":[L5,I1]},I5])",
     R"({"y": [{"name": "first", "qty": 6, "v": [5, 2], "new": "x"}, 5]})",
     R"("y":[{"name":"first","qty":{"$numberLong":"6"},"v":[L5,{"$numberInt":"2"}],"new":"x"},I5])"},
    {"an array's documents reversed, the first wrapped in a document, one edited",
     R"("y":[{"n":I1,"q":L5},{"n":I5,"q":L5},{"n":{"$numberInt":"7"},"q":L5}])",
     R"({"y": [{"w": {"n": 7, "q": 5}}, {"n": 5, "q": 5}, {"n": 1, "q": 6}]})",
     R"("y":[{"w":{"n":{"$numberInt":"7"},"q":L5}},{"n":I5,"q":L5},)"
     R"({"n":I1,"q":{"$numberLong":"6"}}])"},
};

}  // namespace korvane::testing
