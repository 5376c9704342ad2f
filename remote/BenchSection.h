#pragma once

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

class QThread;

namespace vexo {
namespace common {

// Times nested stretches of work by scope. A section starts when it is made and stops
// when its last owner lets it go; its result then joins the enclosing section's
// results (merged with a result of the same name), and a section without an enclosing
// one prints the whole tree as debug lines marked "[BENCHMARK] ".
//
// Always held by std::shared_ptr (std::make_shared). A child keeps its parent alive,
// so a parent stops after all its children. Sections sharing a parent must stop one
// after another (the parent's results are written without its lock).
class BenchSection
{
public:
    class Result
    {
    public:
        Result(QString name, double elapsed, int count, std::map<QString, std::shared_ptr<Result>> children,
               QThread* thread);

        // This result's line at the level, then its children's one level deeper, by name.
        void print(int level);
        // Adds the other's time and count; merges its children by name (the other's
        // child objects themselves are taken where this result has no such child).
        void mergeResult(std::shared_ptr<Result> other);

        QString name;
        double elapsed; // microseconds
        int count;      // stops merged into this result
        std::map<QString, std::shared_ptr<Result>> children;
        std::mutex mutex;
        QThread* thread; // where the (first) stop happened
    };

    using Clock = std::chrono::steady_clock;

    explicit BenchSection(QString name, std::shared_ptr<BenchSection> parent = std::shared_ptr<BenchSection>());
    ~BenchSection();

    BenchSection(BenchSection const&) = delete;
    BenchSection& operator=(BenchSection const&) = delete;

private:
    std::shared_ptr<BenchSection> parent_;
    Clock::time_point start_;
    QString name_;
    std::map<QString, std::shared_ptr<Result>> results_;
    std::mutex mutex_;
};

} // namespace common
} // namespace vexo
