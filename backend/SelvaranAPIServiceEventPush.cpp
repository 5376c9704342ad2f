#include "backend/SelvaranAPIService.h"

#include "backend/RunCoalesced.h"
#include "backend/SelvaranAPIServiceGate.h"
#include "backend/SelvaranAPIServiceSending.h"
#include "host/core/entity/Entities.h"
#include "host/core/entity/EventQuery.h"
#include "host/core/services/EventTypeInfo.h"
#include "host/core/services/IEntityService.h"
#include "host/net/web/HttpConnectionPool.h"

#include <QDebug>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <tuple>

namespace vantor {
namespace backend {

namespace {

constexpr int eventBatchSize = 1000;
// Of the turnstile event codes, the codes of a passage in the entry direction.
const QSet<int> turnstileEntryCodes{503, 432};

// Writes "yyyy-MM-dd<separator>hh:mm:ss.zzz" (23 characters) for a year of four digits.
void writeDateTime(char* text, QDate const& date, QTime const& clock, char separator)
{
    auto put = [text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day); // one calendar conversion, not three
    put(0, year, 4);
    text[4] = '-';
    put(5, month, 2);
    text[7] = '-';
    put(8, day, 2);
    text[10] = separator;
    put(11, clock.hour(), 2);
    text[13] = ':';
    put(14, clock.minute(), 2);
    text[16] = ':';
    put(17, clock.second(), 2);
    text[19] = '.';
    put(20, clock.msec(), 3);
}

bool hasFourDigitYear(QDateTime const& time)
{
    const int year = time.date().year();
    return year >= 1000 && year <= 9999;
}

// The time text of a card read: what QDateTime::toString("yyyy-MM-ddThh:mm:ss.zzzZ")
// writes (the time's own zone, T and Z as they stand), without parsing that format
// again for every read.
QString cardReadTime(QDateTime const& time)
{
    if (!hasFourDigitYear(time))
        return time.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ"));
    char text[24];
    writeDateTime(text, time.date(), time.time(), 'T');
    text[23] = 'Z';
    return QString::fromLatin1(text, sizeof text);
}

// The abbreviation of the local time zone at a local time, as QDateTime gives it. It
// takes the C library's time-zone look-up, so it is kept per local hour when the hour
// starts and ends with the same abbreviation (so not across a change to or from
// daylight-saving time).
QString zoneName(QDateTime const& time, QHash<qint64, QString>& known)
{
    const qint64 hour = time.date().toJulianDay() * 24 + time.time().hour();
    auto found = known.constFind(hour);
    if (found != known.constEnd())
        return found.value();
    const QString name = time.timeZoneAbbreviation();
    const QDateTime start(time.date(), QTime(time.time().hour(), 0), Qt::LocalTime);
    const QDateTime end(time.date(), QTime(time.time().hour(), 59, 59, 999), Qt::LocalTime);
    if (start.timeZoneAbbreviation() == name && end.timeZoneAbbreviation() == name)
        known.insert(hour, name);
    return name;
}

// The line "[Selvaran] event received with ID: <id> at: <time>", the id (a QVariant)
// and the time (a QDateTime) as Qt's debug stream writes them. The usual case, an int
// id and a local time, is put together directly: the stream's generic path (format
// parsing, type and enumeration names looked up by name, the time zone) cost more than
// the rest of preparing the read.
void logEventReceived(QVariant const& id, QDateTime const& time, QHash<qint64, QString>& zoneNames)
{
    if (!QLoggingCategory::defaultCategory()->isInfoEnabled())
        return; // filtered out: nothing to format
    if (id.userType() != QMetaType::Int || !time.isValid() || time.timeSpec() != Qt::LocalTime ||
        !hasFourDigitYear(time)) {
        qInfo() << "[Selvaran] event received with ID:" << id << "at:" << time;
        return;
    }
    // The line is put together in one text and handed to the logger as it stands.
    static const char idPart[] = "[Selvaran] event received with ID: QVariant(int, ";
    static const char timePart[] = ") at: QDateTime(";
    char text[sizeof idPart + 16 + sizeof timePart + 24];
    char* at = std::copy(idPart, idPart + sizeof idPart - 1, text);
    at = std::to_chars(at, at + 16, id.toInt()).ptr;
    at = std::copy(timePart, timePart + sizeof timePart - 1, at);
    writeDateTime(at, time.date(), time.time(), ' ');
    at += 23;
    *at++ = ' ';
    static const QLatin1String specPart(" Qt::LocalTime)");
    const QString zone = zoneName(time, zoneNames);
    QString line;
    line.reserve(int(at - text) + zone.size() + specPart.size());
    line.append(QLatin1String(text, int(at - text))).append(zone).append(specPart);
    // What qInfo() hands to the message handler, without a stream around one finished text.
    const QMessageLogContext context(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, "default");
    qt_message_output(QtInfoMsg, context, line);
}
} // namespace

// ---- event push -------------------------------------------------------------------

void SelvaranAPIService::sendEventDataToHFE(std::shared_ptr<db::Selvaran_HFE> hfe)
{
    if (!hfe)
        return;
    const int id = hfe->getId();
    runCoalesced(
        hfeSendMutex_, [this, id] { return std::tie(hfeSendRunning_[id], hfeSendRequestedAgain_[id]); },
        [this, &hfe] { pushPass(hfe); },
        [this, &hfe, id] {
            // Exit guard: store the position reached.
            auto mutex = hfeStoreMutex(id);
            std::lock_guard<std::mutex> lock(*mutex);
            hfe->save();
        },
        [this, &hfe] { startPush(hfe); }, [this] { return gate_->isClosed(); });
}

void SelvaranAPIService::pushPass(std::shared_ptr<db::Selvaran_HFE> const& hfe)
{
    const QSet<int> validCodes = common::EventTypeInfo::getValidCodes();
    db::EventQuery query(entityService_);
    auto rows = query.getProjectionForEventFromIdWithLimit(common::Integer(hfe->getLastReceivedEventId() + 1),
                                                           common::Limit(eventBatchSize));
    std::sort(rows.begin(), rows.end(),
              [](Row const& a, Row const& b) { return std::get<0>(a).toInt() < std::get<0>(b).toInt(); });
    auto mutex = hfeStoreMutex(hfe->getId());
    PassCache cache;
    // The pass keeps the connection of its first post for all of its posts; it goes back
    // to the pool when the pass ends.
    const vexo::common::HttpConnectionPool::Hold connection;
    for (auto const& row : rows) {
        if (gate_->isClosed())
            return; // the service goes away: the rest waits for the next start
        const int code = std::get<1>(row).toInt();
        if (validCodes.contains(code)) {
            if (auto record = processCardReadEvent(row, hfe, cache)) {
                const QString path = getAPICallFromDataType(DataTypeToSend::CardRead);
                QString cause;
                if (!postAndWait(endpoint(hfe->getBaseURL(), path), *record, nullptr, &cause)) {
                    // The pass ends at its first failure: one warning per HFE and pass.
                    warnFailure(hfe, QStringLiteral("sending event %1 to %2").arg(std::get<0>(row).toInt()).arg(path),
                                cause);
                    return; // the position stays before this event: it is sent again first
                }
            }
        }
        std::lock_guard<std::mutex> lock(*mutex);
        hfe->setLastReceivedEventId(std::get<0>(row).toInt());
    }
}

// What a pass needs to know of a reader; looked up once per reader and pass.
struct SelvaranAPIService::ReaderInfo {
    bool readerFound = false;
    std::shared_ptr<db::Door> door; // null: not a door of this HFE that an HFE lists
    int direction = 2;
};

SelvaranAPIService::ReaderInfo SelvaranAPIService::lookUpReader(int readerId, int hfeId)
{
    ReaderInfo info;
    auto reader = entityService_->getById<db::Reader>(readerId);
    if (!reader)
        return info;
    info.readerFound = true;
    auto doorAndRelation = reader->getDoor<true>();
    auto door = doorAndRelation.first;
    if (!door)
        return info;
    auto doorHfe = door->getSelvaran_HFE<false>();
    if (!doorHfe || doorHfe->getId() != hfeId)
        return info;
    if (!isListedDoor(door))
        return info;
    info.door = door;
    info.direction = doorAndRelation.second && doorAndRelation.second->getDirection() == 1 ? 1 : 2;
    return info;
}

bool SelvaranAPIService::isListedDoor(std::shared_ptr<db::Door> const& door)
{
    // The entity service hands out one instance per entity: instances compare.
    for (auto const& any : entityService_->getAll<db::Selvaran_HFE>())
        for (auto const& listedDoor : any->getDoors<false>())
            if (listedDoor == door)
                return true;
    return false;
}

std::experimental::optional<SelvaranMovement> SelvaranAPIService::processTripodEvent(
    Row row, std::shared_ptr<db::Selvaran_HFE> hfe)
{
    if (!hfe)
        return {};
    auto reader = entityService_->getById<db::Reader>(std::get<5>(row).toInt());
    if (!reader)
        return {};
    auto door = reader->getDoor<false>();
    if (!door)
        return {};
    auto doorHfe = door->getSelvaran_HFE<false>();
    if (!doorHfe || doorHfe->getId() != hfe->getId())
        return {};
    const int direction = turnstileEntryCodes.contains(std::get<1>(row).toInt()) ? 1 : 2;
    const QDateTime time = std::get<4>(row).toDateTime();
    if (!time.isValid())
        return {};
    if (!isListedDoor(door))
        return {};
    SelvaranMovement movement;
    movement.dateTime_ = cardReadTime(time);
    movement.gateSerialNumber_ = door->getExternalId();
    movement.directionId_ = direction;
    return movement;
}

std::experimental::optional<SelvaranCardRead> SelvaranAPIService::processCardReadEvent(
    Row row, std::shared_ptr<db::Selvaran_HFE> hfe)
{
    PassCache cache;
    return processCardReadEvent(row, hfe, cache);
}

std::experimental::optional<SelvaranCardRead> SelvaranAPIService::processCardReadEvent(
    Row const& row, std::shared_ptr<db::Selvaran_HFE> const& hfe, PassCache& cache)
{
    const int readerId = std::get<5>(row).toInt();
    if (readerId <= 0)
        return {};
    const QDateTime time = std::get<4>(row).toDateTime();
    logEventReceived(std::get<0>(row), time, cache.zoneNames);
    auto known = cache.readers.find(readerId);
    if (known == cache.readers.end())
        known = cache.readers.insert(readerId, lookUpReader(readerId, hfe->getId()));
    ReaderInfo const& info = known.value();
    if (!info.readerFound) {
        qInfo() << "[Selvaran] event with ID:" << std::get<0>(row) << "has invalid reader";
        return {};
    }
    if (!info.door || !time.isValid())
        return {};
    const int userId = std::get<3>(row).toInt();
    auto user = cache.users.find(userId);
    if (user == cache.users.end())
        user = cache.users.insert(userId, bool(entityService_->getById<db::User>(userId)));
    if (!user.value())
        return {};
    SelvaranCardRead record;
    // The HFEs expect the local time with a literal Z: no conversion to UTC.
    record.dateTime_ = cardReadTime(time);
    record.directionId_ = info.direction;
    record.gateSerialNumber_ = info.door->getExternalId();
    record.pidValue_ = QString::number(userId, 10);
    return record;
}

} // namespace backend
} // namespace vantor
