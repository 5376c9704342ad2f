/*
 * Checks that timed sections log "[BENCHMARK]" lines once the root section is released. Each
 * distinct name gets one line, printed depth-first with children in name order. Each level adds
 * three spaces before "|_ ", and same-named siblings are merged into one line with a part count.
 * Log output is collected by LogCapture and filtered through benchmarkLines. Result objects are
 * also built by hand, so merging and printing can be tested without real timing.
 */
#include "remote/BenchSection.h"

#include "tests/host/support/LogCapture.h"

#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using vantor::testing::LogCapture;
using vexo::common::BenchSection;

namespace {

// Keeps only the benchmark lines, so any other captured log output cannot shift the indices the
// tests use.
QStringList benchmarkLines(LogCapture const& log)
{
    QStringList lines;
    for (auto const& line : log.lines())
        if (line.contains(QStringLiteral("[BENCHMARK]")))
            lines << line;
    return lines;
}

} // namespace

TEST(BenchSection, RootWithoutChildrenPrintsOneLine)
{
    LogCapture log;
    { auto root = std::make_shared<BenchSection>(QStringLiteral("alone")); }
    const QStringList lines = benchmarkLines(log);
    // Only the root's line is expected, because the root has no children.
    ASSERT_EQ(lines.size(), 1);
    // Whole milliseconds however long the section took; the thread is the current one.
    const QString thread = QStringLiteral("QThread(0x%1").arg(reinterpret_cast<quintptr>(QThread::currentThread()), 0, 16);
    // The pattern is anchored at the start of the line. The elapsed time must be whole digits in
    // quotes, followed by a part count of "1".
    const QRegularExpression shape(QStringLiteral(R"(^debug: "\[BENCHMARK\] " "alone" :  "\d+" ms "1" parts )"));
    EXPECT_TRUE(shape.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(thread)) << lines[0].toStdString();
}

TEST(BenchSection, TreePrintsDepthFirstWithChildrenByNameAndMergesRepeats)
{
    LogCapture log;
    {
        auto root = std::make_shared<BenchSection>(QStringLiteral("root"));
        {
            // b is created before any a, yet it prints after a, because children are ordered by
            // name.
            auto b = std::make_shared<BenchSection>(QStringLiteral("b"), root);
            auto grandchild = std::make_shared<BenchSection>(QStringLiteral("x"), b);
        }
        // Two separate a sections, each with its own y, merge into one a line with 2 parts. Their
        // y children also merge, to 2 parts.
        for (int i = 0; i < 2; ++i) {
            auto a = std::make_shared<BenchSection>(QStringLiteral("a"), root);
            auto grandchild = std::make_shared<BenchSection>(QStringLiteral("y"), a);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A sibling still running when another stops joins later.
        auto late = std::make_shared<BenchSection>(QStringLiteral("c"), root);
        { auto early = std::make_shared<BenchSection>(QStringLiteral("c"), root); }
    }
    const QStringList lines = benchmarkLines(log);
    // Six lines in order: root, a, y, b, x, c.
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"[BENCHMARK] \" \"root\" :  ")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"[BENCHMARK] |_ \" \"a\" :  ")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" ms \"2\" parts ")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\"[BENCHMARK]    |_ \" \"y\" :  ")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral(" ms \"2\" parts ")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("\"[BENCHMARK] |_ \" \"b\" :  ")));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("\"[BENCHMARK]    |_ \" \"x\" :  ")));
    EXPECT_TRUE(lines[5].contains(QStringLiteral("\"[BENCHMARK] |_ \" \"c\" :  ")));
    EXPECT_TRUE(lines[5].contains(QStringLiteral(" ms \"2\" parts ")));
}

TEST(BenchSection, MergingAddsTimesCountsAndSharesChildObjects)
{
    std::map<QString, std::shared_ptr<BenchSection::Result>> childrenOfOther;
    // The arguments are name, elapsed, count, children and thread. z exists only in the other
    // result.
    auto onlyInOther = std::make_shared<BenchSection::Result>(QStringLiteral("z"), 5.0, 1,
                                                              std::map<QString, std::shared_ptr<BenchSection::Result>>(),
                                                              nullptr);
    childrenOfOther.emplace(QStringLiteral("z"), onlyInOther);
    auto mine = std::make_shared<BenchSection::Result>(QStringLiteral("n"), 1500.0, 1,
                                                       std::map<QString, std::shared_ptr<BenchSection::Result>>(),
                                                       QThread::currentThread());
    auto other = std::make_shared<BenchSection::Result>(QStringLiteral("n"), 700.0, 2, childrenOfOther, nullptr);
    // Merging adds the times (1500 + 700 = 2200) and the counts (1 + 2 = 3). It takes z by pointer
    // rather than copying it, and keeps mine's thread.
    mine->mergeResult(other);
    EXPECT_EQ(mine->count, 3);
    EXPECT_DOUBLE_EQ(mine->elapsed, 2200.0);
    ASSERT_EQ(mine->children.size(), 1u);
    EXPECT_EQ(mine->children.at(QStringLiteral("z")).get(), onlyInOther.get());
    EXPECT_EQ(mine->thread, QThread::currentThread());

    LogCapture log;
    mine->print(0);
    const QStringList lines = benchmarkLines(log);
    // One line for n and one for its adopted child z.
    ASSERT_EQ(lines.size(), 2);
    // An elapsed value of 2200.0 is printed as "2" ms.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"n\" :  \"2\" ms \"3\" parts"))) << lines[0].toStdString();
}
