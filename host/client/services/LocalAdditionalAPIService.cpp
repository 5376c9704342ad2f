/*
 * Answers card-number requests against the Card entities of the host database: one call draws a
 * random free number, and the other tests a given one. Both run their work as tasks of the task
 * service. Both rely on numberIsFree(), a lookup for a card whose Number equals the text.
 */
#include "host/client/services/LocalAdditionalAPIService.h"

#include "host/core/entity/Entities.h"
#include "host/core/services/IEntityService.h"
#include "host/core/tasks/AsyncTaskService.h"

#include <QRandomGenerator>

#include <stdexcept>

namespace vantor {
namespace common {

LocalAdditionalAPIService::LocalAdditionalAPIService(std::shared_ptr<IEntityService> entityService,
                                                     std::shared_ptr<vexo::common::AsyncTaskService> taskService)
    : entityService_(std::move(entityService)), taskService_(std::move(taskService))
{
}

bool LocalAdditionalAPIService::numberIsFree(IEntityService& entities, QString const& number)
{
    return !entities.getOne(db::EntityType::Card, Predicate(PredicateOperator::Equal, db::Card::Number, number));
}

std::shared_ptr<vexo::common::AsyncFunction<QString>> LocalAdditionalAPIService::generateCardNumber()
{
    // The shared pointer is copied into the closure, so the task keeps the entity service alive
    // while it runs.
    auto entities = entityService_;
    return taskService_->createFunction<QString>(
        std::function<void(std::shared_ptr<vexo::common::AsyncFunction<QString>>)>(
            [entities](std::shared_ptr<vexo::common::AsyncFunction<QString>> function) {
                // Ten digits, the first not 0: 9e9 numbers, so a clash is rare; a few
                // tries find a free one.
                for (int attempt = 0; attempt < 32; ++attempt) {
                    // generate64() % 9000000000 lies in 0..8999999999, so the value runs from
                    // 1000000000 (remainder 0) to 9999999999 (remainder 8999999999).
                    const quint64 value = 1000000000ULL + QRandomGenerator::system()->generate64() % 9000000000ULL;
                    const QString number = QString::number(value);
                    if (numberIsFree(*entities, number)) {
                        function->setResult(number);
                        return;
                    }
                }
                // Reached only after 32 taken numbers in a row; the task body ends without setting
                // a result.
                throw std::runtime_error("No free card number was found.");
            }));
}

std::shared_ptr<vexo::common::AsyncFunction<bool>> LocalAdditionalAPIService::isCardNumberFree(QString number)
{
    auto entities = entityService_;
    return taskService_->createFunction<bool>(std::function<void(std::shared_ptr<vexo::common::AsyncFunction<bool>>)>(
        [entities, number](std::shared_ptr<vexo::common::AsyncFunction<bool>> function) {
            // The number is trimmed before the lookup, so " 123 " is tested as "123"; generated
            // numbers need no trimming.
            function->setResult(numberIsFree(*entities, number.trimmed()));
        }));
}

} // namespace common
} // namespace vantor
