/*
 * Names the import and export results. VANTOR_COMMON_SHARED_ENUM turns the rows into the
 * enumeration and its name table, and a result travels as its name.
 */
#pragma once

// `vantor::common::ImportExportErrorCodes`: Import and export errors: 0 is no error, the error codes start at 100 (spellings as stored).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

// Stored text is compared with these names whole and case-sensitively, so each name must keep its
// exact spelling for texts already stored to read back. Codes 109 and 120 have no row, so 109 gets
// the text "". Reading a name that is in no row leaves the target unchanged.
#define VANTOR_COMMON_IMPORTEXPORTERRORCODES_ROWS(ROW)     \
    ROW(NoError, 0)                                        \
    ROW(Unknown, 100)                                      \
    ROW(InvalidData, 101)                                  \
    ROW(CreatorColumnMissing, 102)                         \
    ROW(CreatorFoundNonexistantEntity, 103)                \
    ROW(MoreThenOneCreatorColumns, 104)                    \
    ROW(NoEndOfDocument, 105)                              \
    ROW(DuplicatedItem, 106)                               \
    ROW(DuplicatedColumn, 107)                             \
    ROW(MandatoryColumnMissing, 108)                       \
    ROW(DuplicatedEmailAddress, 110)                       \
    ROW(DuplicatedExternalId, 111)                         \
    ROW(InvalidDate, 112)                                  \
    ROW(InvalidTime, 113)                                  \
    ROW(InvalidUser, 114)                                  \
    ROW(InvalidActivity, 115)                              \
    ROW(InvalidCertificateType, 116)                       \
    ROW(UnknownColumn, 117)                                \
    ROW(CreatorFoundExistingEntityWithAnotherCompany, 118) \
    ROW(CardBelongsToOtherCompany, 119)                    \
    ROW(VehicleWithLicensePlateDoesNotExists, 121)         \
    ROW(VehicleLicensePlateAlreadyInUse, 122)              \
    ROW(VehicleLicensePlateDuplication, 123)               \
    ROW(VehicleLicensePlateAlreadyExists, 124)

// A variant that does not hold this type is written as value 0, which is NoError and not Unknown
// (100).
VANTOR_COMMON_SHARED_ENUM(ImportExportErrorCodes, VANTOR_COMMON_IMPORTEXPORTERRORCODES_ROWS, false)
