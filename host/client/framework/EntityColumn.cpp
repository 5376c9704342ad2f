#include "host/client/framework/EntityColumn.h"

namespace vantor {
namespace client {
namespace core {

EntityColumn::EntityColumn(QString title, QObject* parent) : QObject(parent), title_(std::move(title)) {}

EntityColumn::~EntityColumn() = default;

} // namespace core
} // namespace client
} // namespace vantor
