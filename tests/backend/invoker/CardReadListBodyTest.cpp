/*
 * Checks that CardReadListBody::write produces exactly the bytes of the generic document writer,
 * details::documentBody, for lists of card reads. The same bytes are also required from the
 * VEXOSerializer for such lists. The inputs are empty lists, empty fields, non-ASCII letters,
 * quotes and control characters, the extreme int values, a lone surrogate, and one long list whose
 * texts mix escapes with letters of one to four UTF-8 bytes.
 */
#include "backend/CardReadListBody.h"
#include "backend/VEXOSerializer.h"

#include <gtest/gtest.h>

#include <limits>

using vantor::backend::CardReadListBody;
using vantor::backend::SelvaranCardRead;

namespace {

// Builds a record from the four fields every case varies.
SelvaranCardRead read(QString dateTime, int direction, QString gate, QString pid)
{
    SelvaranCardRead record;
    record.dateTime_ = std::move(dateTime);
    record.directionId_ = direction;
    record.gateSerialNumber_ = std::move(gate);
    record.pidValue_ = std::move(pid);
    return record;
}

} // namespace

// The direct writer gives the generic document's bytes for every kind of text.
TEST(CardReadListBody, SameBytesAsTheGenericDocument)
{
    // A high surrogate with no pair, so the writers must also agree on text that is not valid
    // UTF-16.
    const QChar loneSurrogate(0xD800);
    const QList<QList<SelvaranCardRead>> lists = {
        {},
        {read("2024-03-05T08:15:30.250Z", 1, "GATE-01", "1042")},
        {read("", 0, "", "")},
        {read(QString::fromUtf8("2021-02-01T08:05:03.007Z"), 2, QString::fromUtf8("Kapu Ő-ű / ß € 😀"),
              QString::fromUtf8("日本"))},
        {read("quote \" backslash \\ slash /", -7, "tab\tnew\nline\rcr\bbs\fff",
              QString("nul") + QChar(0) + "x\x01\x1f\x7f"),
         read("x", std::numeric_limits<int>::min(), QString("lone ") + loneSurrogate, "y"),
         read("z", std::numeric_limits<int>::max(), "{\"a\": [1]}", "")},
    };
    // A copy, so that the long list can be appended while the fixed cases stay const.
    QList<QList<SelvaranCardRead>> all = lists;
    // Long texts of escapes and letters of every width, in a list of many records.
    QString mixed;
    for (int i = 0; i < 300; ++i)
        mixed += QString::fromUtf8(i % 3 == 0 ? "\x01" : i % 3 == 1 ? "ű\"" : "😀\\");
    QList<SelvaranCardRead> many;
    // Each cycle of three steps adds six QChars (one, two, three), so left(i * 6) keeps i whole
    // cycles. right(i) can start inside the emoji's surrogate pair: right(2) is its low half
    // followed by a backslash.
    for (int i = 0; i < 50; ++i)
        many << read(mixed.left(i * 6), i, QString::fromUtf8("Ő") + mixed.right(i), QString::number(i));
    all << many;
    for (auto list : all) {
        // The generic document is the reference, and its text is printed when the direct writer
        // differs.
        const QByteArray generic = vantor::backend::details::documentBody(list);
        EXPECT_EQ(CardReadListBody::write(list), generic) << generic.toStdString();
        EXPECT_EQ(vantor::backend::details::VEXOSerializer<QList<SelvaranCardRead>>()(list), generic);
    }
}
