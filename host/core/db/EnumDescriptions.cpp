/*
 * Lists the user identification types and gives each an English description; QT_TRANSLATE_NOOP
 * only marks the texts for Qt's translation tools under one context, so the returned strings stay
 * untranslated.
 */
#include "host/core/db/EnumDescriptions.h"

#include <QtGlobal>

namespace vantor {
namespace db {

QList<UserIdentificationTypeId> getAllUserIdentificationTypeIdValues()
{
    return {UserIdentificationTypeId::IdentityCard, UserIdentificationTypeId::Passport,
            UserIdentificationTypeId::DrivingLicence, UserIdentificationTypeId::ResidencePermit};
}

QString getDescription(UserIdentificationTypeId value)
{
    switch (value) {
    case UserIdentificationTypeId::IdentityCard:
        return QStringLiteral(QT_TRANSLATE_NOOP("Enum: UserIdentificationTypeId", "Identity card"));
    case UserIdentificationTypeId::Passport:
        return QStringLiteral(QT_TRANSLATE_NOOP("Enum: UserIdentificationTypeId", "Passport"));
    case UserIdentificationTypeId::DrivingLicence:
        return QStringLiteral(QT_TRANSLATE_NOOP("Enum: UserIdentificationTypeId", "Driving licence"));
    case UserIdentificationTypeId::ResidencePermit:
        return QStringLiteral(QT_TRANSLATE_NOOP("Enum: UserIdentificationTypeId", "Residence permit"));
    }
    // Reached only for a number outside the four named values, such as one cast from an int.
    return QString();
}

} // namespace db
} // namespace vantor
