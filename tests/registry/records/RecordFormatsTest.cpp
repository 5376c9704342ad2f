// Every registered record against its member list: the default record's
// members in order, a filled record's members in order, and write -> read ->
// write giving the same text through the registry's handlers.

#include "tests/registry/records/RecordMemberTables.h"
#include "tests/registry/records/RecordSamples.h"
#include "tests/registry/records/RecordTestSupport.h"

#include "registry/records/SharedRecords.h"

#include <gtest/gtest.h>

#include <QMetaType>

#include <algorithm>

using namespace recordtest;

namespace {

// Keeps the order of table.members and drops each name that also appears in optionalMembers. For
// members {a, b, c} with optional {b} the result is {a, c}, which is what a default record is
// expected to write.
std::vector<std::string> withoutOptionals(const RecordTable& table)
{
    std::vector<std::string> names;
    for (const std::string& member : table.members) {
        if (std::find(table.optionalMembers.begin(), table.optionalMembers.end(), member)
            == table.optionalMembers.end())
            names.push_back(member);
    }
    return names;
}

// Compares two written texts; a record that carries secrets is compared
// without showing its text.
void expectSameText(const std::string& key, const std::string& first, const std::string& second)
{
    if (carriesSecrets(key))
        EXPECT_TRUE(first == second) << "the texts differ (not shown: the record carries secrets)";
    else
        EXPECT_EQ(first, second);
}

} // namespace

TEST(RecordFormats, DefaultRecordWritesItsNonOptionalMembersInOrder)
{
    for (const RecordTable& table : recordTables()) {
        SCOPED_TRACE(table.key);
        // An empty variant makes the variant writer fall back to a default-constructed record, so
        // this checks the default's member list.
        const std::string text = writeVariant(table.key, QVariant());
        EXPECT_EQ(memberNames(text), withoutOptionals(table));
    }
}

TEST(RecordFormats, FilledRecordWritesEveryMemberInOrder)
{
    for (const RecordTable& table : recordTables()) {
        SCOPED_TRACE(table.key);
        const QVariant sample = sampleOf(table.key);
        // Without a sample the member check would mean nothing. A failed ASSERT ends the whole
        // test here, and the type name check catches a sample whose type differs from its key.
        ASSERT_TRUE(sample.isValid()) << "no sample record";
        ASSERT_STREQ(sample.typeName(), table.key);
        EXPECT_EQ(memberNames(writeVariant(table.key, sample)), table.members);
    }
}

TEST(RecordFormats, WriteReadWriteGivesTheSameText)
{
    for (const RecordTable& table : recordTables()) {
        SCOPED_TRACE(table.key);
        // The round trip runs twice per key, once from the default record and once from the filled
        // sample.
        for (const QVariant& start : {QVariant(), sampleOf(table.key)}) {
            const std::string first = writeVariant(table.key, start);
            QVariant read;
            readVariant(table.key, first, read);
            ASSERT_STREQ(read.typeName(), table.key);
            expectSameText(table.key, first, writeVariant(table.key, read));
        }
    }
}

TEST(RecordFormats, PointerAndVariantHandlersAgree)
{
    for (const RecordTable& table : recordTables()) {
        SCOPED_TRACE(table.key);
        const QVariant sample = sampleOf(table.key);
        const std::string byVariant = writeVariant(table.key, sample);
        expectSameText(table.key, byVariant, writePointer(table.key, sample.constData()));

        // Kind 2 into a fresh copy of the default record, then kind 1.
        QVariant target;
        // Reading the default record's text first makes target hold a record of the key's type, so
        // target.data() gives readPointer an object of that type to fill.
        readVariant(table.key, writeVariant(table.key, QVariant()), target);
        readPointer(table.key, byVariant, target.data());
        expectSameText(table.key, byVariant, writePointer(table.key, target.constData()));
    }
}

TEST(RecordFormats, MetatypeNameIsTheRegistryKey)
{
    for (const RecordTable& table : recordTables()) {
        SCOPED_TRACE(table.key);
        // QMetaType::type looks the type up by its registered name, so the key must match that
        // name exactly, and the sample variant must carry the same id.
        const int id = QMetaType::type(table.key);
        ASSERT_NE(id, QMetaType::UnknownType);
        EXPECT_STREQ(QMetaType::typeName(id), table.key);
        EXPECT_EQ(sampleOf(table.key).userType(), id);
        // Both flags are expected to be set, meaning the metatype has non-trivial construction and
        // destruction.
        EXPECT_TRUE(QMetaType::typeFlags(id) & QMetaType::NeedsConstruction);
        EXPECT_TRUE(QMetaType::typeFlags(id) & QMetaType::NeedsDestruction);
    }
}
