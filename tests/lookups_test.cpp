// Lookup lists: the one-shot read of each list into the host's array (its
// capacity, the null name pointer that ends it, the order), and the insert
// of sub-groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "globals.h"
#include "lookups.h"
#include "talvexa_test.h"

namespace {

using talvexa::test::TextBuffer;
using talvexa::test::utf8;

// What a test needs to know of one list.
struct CoGroups {
  using Rec = LookupRec;
  static int32_t read(Rec* a, int32_t* n) { return RetCoGroups(a, n); }
  static constexpr const char* kTable = "iCoGroups";
  // Tells the order test what to expect: true means entries come by name with NULL first, false
  // means the order of the rows is left unchecked.
  static constexpr bool kSorted = true;
  // The ID of -1 marks an entry as not yet filled; untouched() looks for it, so no test row may
  // use -1 as its ID.
  static Rec entry(char16_t* name) { return {-1, name}; }
  static char16_t* name(const Rec& r) { return r.Name; }
  static int32_t id(const Rec& r) { return r.ID; }
  // The name is pasted into the SQL as it stands, so the caller supplies the quotes: row(1, "'b'")
  // gives 1, 'b' while row(4, "NULL") gives a real NULL.
  static std::string row(int id, const char* name) { return std::to_string(id) + ", " + name; }
};

// The static members declared here hide those of CoGroups. Nothing is virtual, so a test must
// reach them through the list type itself, as List:: or TypeParam:: does; the rest comes from
// CoGroups.
struct FlowTypes : CoGroups {
  static int32_t read(Rec* a, int32_t* n) { return RetFlowTypes(a, n); }
  static constexpr const char* kTable = "iFlowTypes";
  static constexpr bool kSorted = false;  // the engine's order
};

struct PaperTypes : CoGroups {
  static int32_t read(Rec* a, int32_t* n) { return RetPaperTypes(a, n); }
  static constexpr const char* kTable = "iPaperTypes";
};

struct SubCoGroups {
  using Rec = SubCoGroupRec;
  static int32_t read(Rec* a, int32_t* n) { return RetSubCoGroups(a, n); }
  static constexpr const char* kTable = "iSubCoGroups";
  static constexpr bool kSorted = true;
  static Rec entry(char16_t* name) { return {-1, -1, name}; }
  static char16_t* name(const Rec& r) { return r.SubGroupName; }
  static int32_t id(const Rec& r) { return r.SubGroupID; }
  // The group ID is ten times the row's ID, so the two columns can't be mistaken for one another:
  // row(2, "'c'") gives 2, 20, 'c'.
  static std::string row(int id, const char* name) {
    return std::to_string(id) + ", " + std::to_string(id * 10) + ", " + name;
  }
};

template <class List>
class LookupList : public talvexa::test::DatabaseTest {
 protected:
  using Rec = typename List::Rec;

  // An array of entries, each with its own name buffer.
  LookupList() : m_names(12) {
    // The entries keep pointers to the buffers inside m_names, so that vector must not grow or
    // shrink once this loop has run.
    for (auto& buffer : m_names) m_entries.push_back(List::entry(buffer.data));
  }

  int32_t rows() { return static_cast<int32_t>(queryInt(std::string("SELECT count(*) FROM ") + List::kTable)); }

  // Replaces the list's rows by ids 1 to 4 named 'b', 'c', 'a' and NULL.
  void replaceRows() {
    const std::string t = List::kTable;
    // The names are stored out of alphabetical order on purpose: a read by ID gives b, c, a, while
    // a read by name gives IDs 3, 1, 2 after the NULL of ID 4.
    exec("DELETE FROM " + t + "; INSERT INTO " + t + " VALUES (" + List::row(1, "'b'") + "), (" + List::row(2, "'c'") +
         "), (" + List::row(3, "'a'") + "), (" + List::row(4, "NULL") + ")");
  }

  // Both halves are needed. A row with a NULL name leaves the buffer's starting text in place but
  // sets the ID, and must count as filled.
  bool untouched(size_t i) const { return List::id(m_entries[i]) == -1 && m_names[i].str() == u"untouched"; }

  // Twelve buffers bound what a test may ask for: a capacity above 12 would let the read run past
  // the end of m_entries.
  std::vector<TextBuffer<128>> m_names;
  std::vector<Rec> m_entries;
};

using Lists = ::testing::Types<CoGroups, SubCoGroups, FlowTypes, PaperTypes>;
// Every TYPED_TEST below runs once for each type in Lists, with a fresh fixture and the list's
// traits as TypeParam.
TYPED_TEST_SUITE(LookupList, Lists);

TYPED_TEST(LookupList, FillsEveryRowWithinTheCapacityAndNoMore) {
  const int32_t rows = this->rows();
  // At least three rows are needed for the capacity of 2 to cut the list short; with two rows the
  // first read would prove nothing about the limit.
  ASSERT_GE(rows, 3);  // the shipped data has rows in every list
  int32_t count = 2;
  ASSERT_EQ(TypeParam::read(this->m_entries.data(), &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(this->untouched(1));
  EXPECT_TRUE(this->untouched(2));
  // The walk stopped part-way; its statement is gone all the same.
  EXPECT_EQ(sqlite3_next_stmt(this->connection(), nullptr), nullptr);

  // Two more than the rows, so the data ends the read and not the capacity. With 12 entries in the
  // fixture this holds for lists of up to 10 rows.
  count = rows + 2;
  ASSERT_EQ(TypeParam::read(this->m_entries.data(), &count), 0);
  EXPECT_EQ(count, rows);
  for (int32_t i = 0; i < rows; ++i) EXPECT_FALSE(this->untouched(static_cast<size_t>(i))) << i;
  EXPECT_TRUE(this->untouched(static_cast<size_t>(rows)));
}

TYPED_TEST(LookupList, NullNamePointerEndsTheArrayUnfilled) {
  // The null pointer sits at index 2, well inside the capacity of 10, so a count of 2 shows that
  // the pointer ended the fill.
  this->m_entries[2] = TypeParam::entry(nullptr);
  int32_t count = 10;
  ASSERT_EQ(TypeParam::read(this->m_entries.data(), &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(TypeParam::id(this->m_entries[2]), -1);
  // Entry 3 has a buffer of its own and still stays as it was: the read stops at the null pointer
  // and doesn't skip over it.
  EXPECT_TRUE(this->untouched(3));
}

TYPED_TEST(LookupList, CapacityOfZeroOrLessFillsNothing) {
  for (int32_t capacity : {0, -1, -50}) {
    int32_t count = capacity;
    EXPECT_EQ(TypeParam::read(this->m_entries.data(), &count), 0);
    EXPECT_EQ(count, 0) << capacity;
    EXPECT_TRUE(this->untouched(0));

    // An array with no room may be given as a null pointer.
    count = capacity;
    // The capacity decides first: a null array with room for nothing gives 0, whereas
    // FailuresLeaveTheCount gets -1 for a null array with a capacity of 5.
    EXPECT_EQ(TypeParam::read(nullptr, &count), 0) << capacity;
    EXPECT_EQ(count, 0) << capacity;
  }
}

TYPED_TEST(LookupList, OrderIsByNameAndANullNameStillCounts) {
  this->replaceRows();
  int32_t count = 10;
  ASSERT_EQ(TypeParam::read(this->m_entries.data(), &count), 0);
  ASSERT_EQ(count, 4);
  std::vector<int32_t> ids;
  std::vector<std::string> names;
  for (size_t i = 0; i < 4; ++i) {
    ids.push_back(TypeParam::id(this->m_entries[i]));
    names.push_back(utf8(this->m_names[i].data));
  }
  if (TypeParam::kSorted) {
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 3, 1, 2}));  // NULL first, then a, b, c
    // The NULL name is in the first entry, whose ID is filled in while its buffer isn't written,
    // so the starting text is still there and not an empty string.
    EXPECT_EQ(names, (std::vector<std::string>{"untouched", "a", "b", "c"}));
  } else {
    // Sorting the IDs checks that all four rows arrived without tying the test to the order in
    // which the engine happens to give them.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4}));
  }
}

TYPED_TEST(LookupList, AFailingRowEndsTheReadWithItsCodeAndTheEntriesBefore) {
  this->replaceRows();
  // The list read through a view whose third row fails (abs of the least
  // 64-bit integer is an overflow error). A sorted list meets it while it
  // sorts, before its first row; the flow types meet it after two rows.
  const std::string t = TypeParam::kTable;
  // For the other rows the CASE gives 0, abs(0) = 0 holds and the row passes. The new view takes
  // the table's name, so the list's query runs on it unchanged.
  this->exec("ALTER TABLE " + t + " RENAME TO stored; CREATE VIEW " + t +
             " AS SELECT * FROM stored WHERE abs(CASE WHEN rowid = 3 THEN -9223372036854775807 - 1 ELSE 0 END) = 0");
  const int32_t before = TypeParam::kSorted ? 0 : 2;
  int32_t count = 10;
  EXPECT_EQ(TypeParam::read(this->m_entries.data(), &count), SQLITE_ERROR);
  // Unlike a call refused at the start, a read that fails under way does write the count: 0 for a
  // sorted list, 2 for the flow types.
  EXPECT_EQ(count, before);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(this->untouched(static_cast<size_t>(i)), i >= before) << i;
  EXPECT_EQ(sqlite3_next_stmt(this->connection(), nullptr), nullptr);
}

TYPED_TEST(LookupList, FailuresLeaveTheCount) {
  int32_t count = 5;
  EXPECT_EQ(TypeParam::read(nullptr, &count), -1);
  EXPECT_EQ(TypeParam::read(this->m_entries.data(), nullptr), -1);

  // Without the table the query can't even be prepared, so the failure comes before the first row
  // and the count keeps its 5.
  this->exec(std::string("DROP TABLE ") + TypeParam::kTable);
  EXPECT_EQ(TypeParam::read(this->m_entries.data(), &count), SQLITE_ERROR);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(sqlite3_next_stmt(this->connection(), nullptr), nullptr);

  CloseDB();
  EXPECT_EQ(TypeParam::read(this->m_entries.data(), &count), -1);
  EXPECT_EQ(OpenDb(nullptr, nullptr, 0, false), 0);  // a database object without a connection
  EXPECT_EQ(TypeParam::read(this->m_entries.data(), &count), -1);
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(this->untouched(0));
}

class SubCoGroupInsert : public talvexa::test::DatabaseTest {
 protected:
  // The call takes the address of a pointer to the array, hence the local variable. For an empty
  // list data() may be null, and the size passed is 0.
  static int32_t insert(std::vector<SubCoGroupRec> records) {
    SubCoGroupRec* array = records.data();
    return InsertSubCoGroupsRec(&array, static_cast<int32_t>(records.size()));
  }
  // The inner query fixes the order by ID before the rows are joined, and quote() keeps an empty
  // name ('') apart from a NULL one.
  static std::string table() {
    return queryText(
        "SELECT group_concat(SubGroupID || ':' || GroupID || ':' || quote(SubGroupName), ' ') "
        "FROM (SELECT * FROM iSubCoGroups ORDER BY SubGroupID)");
  }
  // The base class comes first, because exec needs the database it sets up; the shipped rows then
  // go, so table() shows just what a test wrote.
  void SetUp() override {
    DatabaseTest::SetUp();
    exec("DELETE FROM iSubCoGroups");
  }
};

TEST_F(SubCoGroupInsert, WritesAllRecordsReplacesAnIDAndStoresANullNameEmpty) {
  ASSERT_EQ(insert({{1, 10, const_cast<char16_t*>(u"one")}, {2, 20, nullptr}, {3, 30, const_cast<char16_t*>(u"O'x")}}),
            SQLITE_DONE);
  // The same ID again replaces the whole row, group and name alike: 1:10:'one' becomes 1:11:'uno',
  // and the other two rows stay.
  ASSERT_EQ(insert({{1, 11, const_cast<char16_t*>(u"uno")}}), SQLITE_DONE);
  EXPECT_EQ(table(), "1:11:'uno' 2:20:'' 3:30:'O''x'");

  TextBuffer<16> names[4];
  SubCoGroupRec read[4];
  for (size_t i = 0; i < 4; ++i) read[i] = {-1, -1, names[i].data};
  int32_t count = 4;
  ASSERT_EQ(RetSubCoGroups(read, &count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(read[1].SubGroupID, 3);  // sorted by name: "", "O'x", "uno"
  EXPECT_EQ(read[1].GroupID, 30);
  EXPECT_EQ(names[1].str(), u"O'x");
}

TEST_F(SubCoGroupInsert, HostileNamesChangeNoOtherRow) {
  ASSERT_EQ(insert({{1, 10, const_cast<char16_t*>(u"one")}}), SQLITE_DONE);
  // Each name begins with an unpaired surrogate, which isn't valid UTF-16, followed by a quote and
  // SQL text that has to be stored as part of the name.
  const char16_t* const names[] = {u"\xD800'), (1, 99, 'gone') --", u"\xDC00'); DELETE FROM iSubCoGroups; --"};
  int32_t id = 2;
  for (const char16_t* name : names) {
    ASSERT_EQ(insert({{id++, 20, const_cast<char16_t*>(name)}}), SQLITE_DONE);
  }
  // One row from the first insert and one for each name: a name read as SQL would have removed
  // rows or changed row 1.
  EXPECT_EQ(queryInt("SELECT count(*) FROM iSubCoGroups"), 3);
  EXPECT_EQ(queryText("SELECT GroupID || SubGroupName FROM iSubCoGroups WHERE SubGroupID = 1"), "10one");
}

TEST_F(SubCoGroupInsert, RefusesNoRecordsNullPointersAndAMissingDatabase) {
  EXPECT_EQ(insert({}), SQLITE_ERROR);
  EXPECT_EQ(InsertSubCoGroupsRec(nullptr, 1), -1);
  SubCoGroupRec* none = nullptr;
  EXPECT_EQ(InsertSubCoGroupsRec(&none, 1), -1);
  SubCoGroupRec rec{1, 1, nullptr};
  SubCoGroupRec* array = &rec;
  // This has to come before CloseDB, since it asks the open connection whether the refused calls
  // left a statement behind.
  EXPECT_EQ(sqlite3_next_stmt(connection(), nullptr), nullptr);
  CloseDB();
  EXPECT_EQ(InsertSubCoGroupsRec(&array, 1), -1);
  EXPECT_EQ(OpenDb(nullptr, nullptr, 0, false), 0);
  EXPECT_EQ(InsertSubCoGroupsRec(&array, 1), -1);
}

}  // namespace
