/*
 * Each section reads the steady clock when built and again when destroyed. The destructor packs
 * the elapsed microseconds and the results its children left behind into a Result. It then merges
 * that Result into the parent's map or, at the root, prints the whole tree.
 */
#include "remote/BenchSection.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QThread>

namespace vexo {
namespace common {

BenchSection::Result::Result(QString resultName, double resultElapsed, int resultCount,
                             std::map<QString, std::shared_ptr<Result>> resultChildren, QThread* resultThread)
    : name(std::move(resultName))
    , elapsed(resultElapsed)
    , count(resultCount)
    , children(std::move(resultChildren))
    , thread(resultThread)
{
}

void BenchSection::Result::print(int level)
{
    // Lines the logging rules filter out are not even formatted.
    if (!QLoggingCategory::defaultCategory()->isDebugEnabled())
        return;
    // Level 0 gives "[BENCHMARK] ", level 1 "[BENCHMARK] |_ ", and level 3 two three-space indents
    // before "|_ ".
    QString prefix = QStringLiteral("[BENCHMARK] ");
    if (level > 0) {
        for (int i = 1; i < level; ++i)
            prefix += QStringLiteral("   ");
        prefix += QStringLiteral("|_ ");
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Microseconds are shown as whole milliseconds, e.g. 1234567 becomes 1235.
    qDebug() << prefix << name << ": " << QString::number(elapsed / 1000.0, 'f', 0) << "ms"
             << QString::number(count) << "parts" << thread;
    for (auto const& child : children)
        child.second->print(level + 1);
}

void BenchSection::Result::mergeResult(std::shared_ptr<Result> other)
{
    // Only the children map is taken under this result's mutex; count and elapsed are added before
    // the lock is taken.
    count += other->count;
    elapsed += other->elapsed;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto const& entry : other->children) {
        auto found = children.find(entry.first);
        if (found == children.end())
            children.emplace(entry.first, entry.second);
        else
            found->second->mergeResult(entry.second);
    }
}

BenchSection::BenchSection(QString name, std::shared_ptr<BenchSection> parent)
    : parent_(std::move(parent))
    , start_(Clock::now())
    , name_(std::move(name))
{
}

BenchSection::~BenchSection()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted from construction to now, e.g. 2.5 ms gives 2500.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
    auto result = std::make_shared<Result>(name_, static_cast<double>(micros), 1, results_, QThread::currentThread());
    if (!parent_) {
        result->print(0);
        return;
    }
    // Same-named siblings merge: two deserialize stops of 3000 and 2000 µs give one result of 5000
    // with count 2.
    auto found = parent_->results_.find(name_);
    if (found == parent_->results_.end())
        parent_->results_.emplace(name_, std::move(result));
    else
        found->second->mergeResult(std::move(result));
}

} // namespace common
} // namespace vexo
