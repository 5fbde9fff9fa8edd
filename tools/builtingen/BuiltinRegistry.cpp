// BuiltinRegistry: reading the registry text and checking it.
#include "tools/builtingen/BuiltinRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace {

// Turns the registry text into a Registry and then checks that its entries agree with each other.
// Reading goes line by line: a LineReader holds the words of one line, and the readers of the line
// kinds fill an entry from it. That stage judges each line's form and where it may stand;
// checkRegistry runs afterwards on the filled registry, since ids, global names and numbering can
// only be compared across entries. Both stages stop at the first error, leave a message with file
// and line in the error string, and return false.
struct LineReader {
  const std::string& fileName;
  int32_t line;
  std::vector<std::string> words;
  std::string* error;

  // The result is constantly false, so a reader can report and leave with a single return
  // statement.
  bool fail(const std::string& message) const {
    *error = fileName + ":" + std::to_string(line) + ": " + message;
    return false;
  }
  bool integerAt(size_t index, int32_t* out) const {
    if (index >= words.size()) return fail("a number is missing");
    const std::string& word = words[index];
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number.
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    // A stop before the end of the word means trailing characters, as in "12a". The upper bound
    // matters where long has 64 bits: 2147483648 converts without an error there but does not fit
    // the int32_t result.
    if (word.empty() || *end != '\0' || errno != 0 || value < 0 || value > 0x7FFFFFFF) {
      return fail("'" + word + "' is not a whole number from 0");
    }
    *out = static_cast<int32_t>(value);
    return true;
  }
  // "keyword value" at index; false when the keyword is not there.
  bool keywordAt(size_t index, const char* keyword) const {
    // The bound asks for the word after the keyword too, so a keyword that ends the line does not
    // count as found.
    return index + 1 < words.size() && words[index] == keyword;
  }
  // An optional "since n" from index on; nothing else may follow.
  bool sinceFrom(size_t index, int32_t* since) const {
    *since = 0;
    if (index == words.size()) return true;
    if (!keywordAt(index, "since") || index + 2 != words.size()) return fail("only 'since <version>' may follow");
    return integerAt(index + 1, since);
  }
};

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  // Everything from the first '#' on is a comment, even inside a word: "a#b" leaves "a". Without a
  // '#', find returns npos and substr takes the whole line.
  std::istringstream stream(line.substr(0, line.find('#')));
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

bool readClassLine(const LineReader& reader, RegistryClass* out) {
  const std::vector<std::string>& words = reader.words;
  if (words.size() < 8 || words[2] != "id" || words[4] != "handler" || words[6] != "header") {
    return reader.fail("expected 'class <name> id <n> handler <function> header <file> [kind <n>]'");
  }
  out->scriptName = words[1];
  if (!reader.integerAt(3, &out->id)) return false;
  out->handler = words[5];
  out->header = words[7];
  // Only exactly ten words form a kind clause. A lone "kind" makes nine and falls through to the
  // error below.
  if (words.size() == 10 && words[8] == "kind") return reader.integerAt(9, &out->nativeKind);
  if (words.size() != 8) return reader.fail("only 'kind <n>' may follow the header");
  return true;
}

// Relies on readRegistry having matched the keyword with isMemberKeyword and having passed an
// owner that is not a script class.
bool readMemberLine(const LineReader& reader, RegistryClass* owner, int32_t list) {
  const std::vector<std::string>& words = reader.words;
  const std::string& keyword = words[0];
  if (keyword == "constructor") {
    if (owner->form != ClassForm::kNative) return reader.fail("only a native class has a constructor");
    if (words.size() != 2) return reader.fail("expected 'constructor <methodNumber>'");
    // A number from 0 on means the constructor is already set, which is why the field must start
    // out negative.
    if (owner->constructor >= 0) return reader.fail("a second constructor for " + owner->scriptName);
    return reader.integerAt(1, &owner->constructor);
  }
  if (keyword == "constant") {
    if (words.size() != 3) return reader.fail("expected 'constant <name> <number>'");
    // Decimal and exponent forms, and inf, infinity and nan in any case.
    char* end = nullptr;
    const double value = std::strtod(words[2].c_str(), &end);
    // strtod also takes hexadecimal such as "0x10" to its end, so the search for x is what keeps
    // that form out.
    if (words[2].empty() || *end != '\0' || words[2].find_first_of("xX") != std::string::npos) {
      return reader.fail("'" + words[2] + "' is not a number");
    }
    owner->constants.push_back({words[1], value});
    return true;
  }
  RegistryMember member;
  // Constructor and constant lines have returned by now, so whatever is neither static nor method
  // can only be a property.
  member.kind = keyword == "static" ? MemberKind::kStatic
                : keyword == "method" ? MemberKind::kMethod
                                      : MemberKind::kProperty;
  if (words.size() < 3) return reader.fail("expected '" + keyword + " <number> <name> [since <version>]'");
  if (!reader.integerAt(1, &member.number)) return false;
  member.name = words[2];
  if (!reader.sinceFrom(3, &member.since)) return false;
  // The list number is kept with the member because registration and checkLists both group by kind
  // and list.
  member.list = list;
  member.line = reader.line;
  owner->members.push_back(member);
  return true;
}

}  // namespace

// Extensions are skipped because they carry the id of the native class they add to. The pointer
// leads into classes and holds only until that vector changes; null means no native class has the
// id.
const RegistryClass* Registry::nativeClass(int32_t id) const {
  for (const RegistryClass& entry : classes) {
    if (entry.form == ClassForm::kNative && entry.id == id) return &entry;
  }
  return nullptr;
}

namespace {

// A class, extend or script line.
bool readClassHeader(const LineReader& reader, RegistryClass* entry) {
  const std::string& keyword = reader.words[0];
  entry->line = reader.line;
  if (keyword == "class") return readClassLine(reader, entry);
  if (keyword == "extend") {
    entry->form = ClassForm::kExtension;
    if (reader.words.size() != 4 || reader.words[2] != "id") return reader.fail("expected 'extend <name> id <classId>'");
    entry->scriptName = reader.words[1];
    return reader.integerAt(3, &entry->id);
  }
  entry->form = ClassForm::kScript;
  if (reader.words.size() < 3 || reader.words[2] != "fields") {
    return reader.fail("expected 'script <name> fields <name>...'");
  }
  entry->scriptName = reader.words[1];
  // With no names after "fields" the range is empty, and the script class simply has no fields.
  entry->fields.assign(reader.words.begin() + 3, reader.words.end());
  return true;
}

bool readFunctionLine(const LineReader& reader, RegistryFunction* function) {
  const std::vector<std::string>& words = reader.words;
  function->line = reader.line;
  if (words.size() < 6 || words[2] != "id" || words[4] != "method") {
    return reader.fail("expected 'function <name> id <classId> method <n> [since <version>]'");
  }
  function->name = words[1];
  // The && chain ends at the first failure, so later fields are not read once an error is
  // reported.
  return reader.integerAt(3, &function->id) && reader.integerAt(5, &function->number) &&
         reader.sinceFrom(6, &function->since);
}

bool isMemberKeyword(const std::string& keyword) {
  return keyword == "constructor" || keyword == "constant" || keyword == "static" || keyword == "method" ||
         keyword == "property";
}

}  // namespace

// Entries are appended to out as they are read, so after a failure it still holds those from the
// earlier lines.
bool readRegistry(const std::string& text, const std::string& fileName, Registry* out, std::string* error) {
  std::istringstream stream(text);
  std::string line;
  RegistryClass* current = nullptr;
  int32_t list = 0;
  // Blank and comment lines are counted as well, which keeps the numbers in messages equal to
  // those in the file.
  for (int32_t number = 1; std::getline(stream, line); ++number) {
    const LineReader reader{fileName, number, splitWords(line), error};
    if (reader.words.empty()) continue;
    const std::string& keyword = reader.words[0];
    if (keyword == "class" || keyword == "extend" || keyword == "script") {
      RegistryClass entry;
      if (!readClassHeader(reader, &entry)) return false;
      out->classes.push_back(entry);
      // push_back may move the classes, so the pointer is taken anew after each one. Functions go
      // into another vector and leave it valid.
      current = &out->classes.back();
      list = 0;
    } else if (keyword == "function") {
      RegistryFunction function;
      if (!readFunctionLine(reader, &function)) return false;
      // A function line may stand among a class's members; they go on.
      out->functions.push_back(function);
    } else if (keyword == "list") {
      if (current == nullptr || reader.words.size() != 1) return reader.fail("'list' stands alone inside a class");
      // One counter serves all kinds: after a 'list' line, statics, methods and properties of the
      // class each start a new sequence.
      list += 1;
    } else if (isMemberKeyword(keyword)) {
      if (current == nullptr || current->form == ClassForm::kScript) {
        return reader.fail("'" + keyword + "' outside a class that takes members");
      }
      if (!readMemberLine(reader, current, list)) return false;
    } else {
      return reader.fail("unknown keyword '" + keyword + "'");
    }
  }
  return true;
}

namespace {

std::string at(const std::string& fileName, int32_t line) { return fileName + ":" + std::to_string(line) + ": "; }

const char* kindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::kStatic: return "static";
    case MemberKind::kMethod: return "method";
    case MemberKind::kProperty: return "property";
  }
  return "member";
}

bool checkSince(int32_t since, const std::string& where, std::string* error) {
  // 0 stands for a member without a version.
  if (since == 0 || (since >= 6 && since <= 8)) return true;
  *error = where + "'since' takes 6, 7 or 8";
  return false;
}

// Within each (kind, list) of a class the numbers follow each other in
// file order: by one for methods, by two for getter/setter pairs.
bool checkLists(const RegistryClass& entry, const std::string& fileName, std::string* error) {
  std::map<std::pair<MemberKind, int32_t>, const RegistryMember*> previous;
  for (const RegistryMember& member : entry.members) {
    const std::string where = at(fileName, member.line);
    if (!checkSince(member.since, where, error)) return false;
    // Registration joins the names of a list with commas and puts the version digit in front, so
    // "foo" since 7 is written "7foo". A comma or leading digit in the name itself would make that
    // text ambiguous.
    if (member.name.empty() || member.name.find(',') != std::string::npos ||
        (member.name[0] >= '0' && member.name[0] <= '9')) {
      *error = where + "'" + member.name + "' cannot be registered (no comma, no leading digit)";
      return false;
    }
    const auto key = std::make_pair(member.kind, member.list);
    auto found = previous.find(key);
    if (found != previous.end()) {
      // A registration call passes only the first number of a list, so the rest must follow from
      // position: after method 4 comes 5, after property 4 comes 6.
      const int32_t step = member.kind == MemberKind::kProperty ? 2 : 1;
      const int32_t expected = found->second->number + step;
      if (member.number != expected) {
        *error = where + kindName(member.kind) + " " + member.name + " of " + entry.scriptName + " has number " +
                 std::to_string(member.number) + " but its registration list gives it " +
                 std::to_string(expected) + " (after " + found->second->name +
                 "); reorder the lines or start a new list with a 'list' line";
        return false;
      }
    }
    // Only the latest member of each kind and list is kept. Members of other kinds may stand
    // between two neighbours, and the first of a list may have any number.
    previous[key] = &member;
  }
  return true;
}

}  // namespace

bool checkRegistry(const Registry& registry, const std::string& fileName, std::string* error) {
  std::set<int32_t> ids;
  std::set<std::string> globals;
  auto claimGlobal = [&](const std::string& name, int32_t line) {
    // insert reports false in its second part when the name is already there. Classes and
    // functions share this set, so a function cannot take the name of a class.
    if (globals.insert(name).second) return true;
    *error = at(fileName, line) + "the global name " + name + " is registered twice";
    return false;
  };
  for (const RegistryClass& entry : registry.classes) {
    if (entry.form == ClassForm::kNative) {
      if (!ids.insert(entry.id).second) {
        *error = at(fileName, entry.line) + "class id " + std::to_string(entry.id) + " of " + entry.scriptName +
                 " is already taken";
        return false;
      }
      // A native class with none of these claims no global name; it can still lend its id to
      // functions and extensions.
      const bool hasGlobal = entry.constructor >= 0 || !entry.constants.empty() ||
                             std::any_of(entry.members.begin(), entry.members.end(),
                                         [](const RegistryMember& m) { return m.kind == MemberKind::kStatic; });
      const bool hasPrototypeMembers = std::any_of(entry.members.begin(), entry.members.end(), [](const RegistryMember& m) {
        return m.kind != MemberKind::kStatic;
      });
      // Without a constructor the program makes a plain object for the class, while these members
      // are registered on the class object's "prototype".
      if (hasPrototypeMembers && entry.constructor < 0) {
        *error = at(fileName, entry.line) + entry.scriptName + " has prototype members but no constructor";
        return false;
      }
      if (hasGlobal && !claimGlobal(entry.scriptName, entry.line)) return false;
    } else if (entry.form == ClassForm::kScript) {
      if (!claimGlobal(entry.scriptName, entry.line)) return false;
    }
    if (!checkLists(entry, fileName, error)) return false;
  }
  // Extensions are resolved in a second pass over the finished registry, so one may stand in the
  // file before the class it extends.
  for (const RegistryClass& entry : registry.classes) {
    if (entry.form == ClassForm::kExtension && registry.nativeClass(entry.id) == nullptr) {
      *error = at(fileName, entry.line) + "no class has id " + std::to_string(entry.id) + " for " + entry.scriptName;
      return false;
    }
  }
  for (const RegistryFunction& function : registry.functions) {
    const std::string where = at(fileName, function.line);
    if (registry.nativeClass(function.id) == nullptr) {
      *error = where + "no class has id " + std::to_string(function.id) + " for function " + function.name;
      return false;
    }
    // The version is checked first, so a function with both faults is reported for its version.
    if (!checkSince(function.since, where, error) || !claimGlobal(function.name, function.line)) return false;
  }
  return true;
}
