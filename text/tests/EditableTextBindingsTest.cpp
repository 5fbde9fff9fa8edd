// The text-field bindings table: fields chained per variable path, bound
// and unbound in any order, and blanked together when their variable goes.
#include "text/EditableTextBindings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class RecordingField : public BoundTextField {
 public:
  void redrawNode() override {}
  void showVariableValue(ScriptValue value) override { shown = value; }
  void showEmptyText() override { ++blanked; }
  int blanked = 0;
  ScriptValue shown;
};

// The fields bound to a path, first to last, as indexes into fields.
std::vector<int> chainOf(const EditableTextBindings& bindings, const char* path, RecordingField* fields, int count) {
  std::vector<int> order;
  for (BoundTextField* field = bindings.find(path); field != nullptr && order.size() < 16; field = field->nextBound()) {
    for (int index = 0; index < count; ++index) {
      if (field == &fields[index]) order.push_back(index);
    }
  }
  return order;
}

TEST(EditableTextBindings, FieldsChainPerPathNewestFirst) {
  EditableTextBindings bindings;
  EXPECT_TRUE(bindings.isEmpty());
  EXPECT_EQ(bindings.find("_layer0/:x"), nullptr);
  RecordingField fields[4];
  ASSERT_TRUE(bindings.insert("_layer0/:x", fields[0]));
  ASSERT_TRUE(bindings.insert("_layer0/:x", fields[1]));
  ASSERT_TRUE(bindings.insert("_layer0/a:x", fields[2]));
  ASSERT_TRUE(bindings.insert("_layer0/:x", fields[3]));
  EXPECT_FALSE(bindings.isEmpty());
  EXPECT_EQ(chainOf(bindings, "_layer0/:x", fields, 4), (std::vector<int>{3, 1, 0}));
  EXPECT_EQ(chainOf(bindings, "_layer0/a:x", fields, 4), (std::vector<int>{2}));
  // Paths compare exactly.
  EXPECT_EQ(bindings.find("_layer0/:X"), nullptr);
}

TEST(EditableTextBindings, UnbindingFromAnyPlaceKeepsTheRestOfTheChain) {
  const struct {
    std::vector<int> removed;
    std::vector<int> left;
  } rows[] = {
      {{2}, {1, 0}},        // the first field
      {{1}, {2, 0}},        // one in the middle
      {{0}, {2, 1}},        // the last
      {{1, 1}, {2, 0}},     // twice: the second time nothing is bound there
      {{0, 2, 1}, {}},      // all of them: the path is gone
  };
  for (const auto& row : rows) {
    EditableTextBindings bindings;
    RecordingField fields[3];
    for (RecordingField& field : fields) ASSERT_TRUE(bindings.insert("_layer0/:v", field));
    for (int index : row.removed) bindings.remove("_layer0/:v", fields[index]);
    // A field is unbound only from its own path.
    bindings.remove("_layer0/:w", fields[0]);
    EXPECT_EQ(chainOf(bindings, "_layer0/:v", fields, 3), row.left);
    EXPECT_EQ(bindings.isEmpty(), row.left.empty());
  }
}

TEST(EditableTextBindings, BlankingReachesEveryFieldOfThePathOnly) {
  EditableTextBindings bindings;
  RecordingField fields[3];
  ASSERT_TRUE(bindings.insert("_layer0/:v", fields[0]));
  ASSERT_TRUE(bindings.insert("_layer0/:v", fields[1]));
  ASSERT_TRUE(bindings.insert("_layer0/:w", fields[2]));
  bindings.blank("_layer0/:v");
  bindings.blank("_layer0/:unbound");
  EXPECT_EQ(fields[0].blanked, 1);
  EXPECT_EQ(fields[1].blanked, 1);
  EXPECT_EQ(fields[2].blanked, 0);
}

// Clearing unbinds every field of every path; a field bound again starts a
// chain of its own rather than dragging its old neighbours back.
TEST(EditableTextBindings, ClearingUnbindsEveryFieldAndTheyCanBeBoundAgain) {
  EditableTextBindings bindings;
  RecordingField fields[3];
  ASSERT_TRUE(bindings.insert("_layer0/:v", fields[0]));
  ASSERT_TRUE(bindings.insert("_layer0/:v", fields[1]));
  ASSERT_TRUE(bindings.insert("_layer0/:w", fields[2]));
  bindings.clear();
  EXPECT_TRUE(bindings.isEmpty());
  EXPECT_EQ(bindings.find("_layer0/:v"), nullptr);
  EXPECT_EQ(bindings.find("_layer0/:w"), nullptr);
  for (const RecordingField& field : fields) EXPECT_EQ(field.nextBound(), nullptr);
  bindings.deliver("_layer0/:v", ScriptValue::smallInteger(1));
  bindings.blank("_layer0/:v");
  EXPECT_EQ(fields[0].blanked + fields[1].blanked, 0);
  ASSERT_TRUE(bindings.insert("_layer0/:v", fields[1]));
  EXPECT_EQ(chainOf(bindings, "_layer0/:v", fields, 3), (std::vector<int>{1}));
  // Unbinding a field that went with the clear changes nothing.
  bindings.remove("_layer0/:v", fields[0]);
  EXPECT_EQ(chainOf(bindings, "_layer0/:v", fields, 3), (std::vector<int>{1}));
  bindings.clear();
  bindings.clear();
  EXPECT_TRUE(bindings.isEmpty());
}

}  // namespace
