/*
 * Declares the plain (not flag-set) shared enumeration vantor::common::UserDataColumns through
 * VANTOR_COMMON_SHARED_ENUM: 28 values from DisplayName = 0 to Language = 27, with no gaps. From
 * the one row table come the enumerators, the name table the cereal archives use to write and read
 * each value by its identifier, the Qt metatype, and the EnumSerializers entry under
 * "vantor::common::UserDataColumns".
 */
#pragma once

// `vantor::common::UserDataColumns`: The columns of user data, one per user field.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

// Each row is expanded twice: ROW(Email, 9) becomes the enumerator Email = 9 and the name-table
// row {9, "Email"}, so renaming a row also renames the value in JSON.
#define VANTOR_COMMON_USERDATACOLUMNS_ROWS(ROW) \
    ROW(DisplayName, 0)                         \
    ROW(FirstName, 1)                           \
    ROW(LastName, 2)                            \
    ROW(JobTitle, 3)                            \
    ROW(ValidFrom, 4)                           \
    ROW(ValidTo, 5)                             \
    ROW(UserId, 6)                              \
    ROW(Gender, 7)                              \
    ROW(Phone, 8)                               \
    ROW(Email, 9)                               \
    ROW(LastLogin, 10)                          \
    ROW(InactivationDate, 11)                   \
    ROW(BirthDay, 12)                           \
    ROW(IsGuest, 13)                            \
    ROW(IsActive, 14)                           \
    ROW(IsWatched, 15)                          \
    ROW(IsAnonymous, 16)                        \
    ROW(IsHandicapped, 17)                      \
    ROW(Address, 18)                            \
    ROW(TaxNumber, 19)                          \
    ROW(IdentityCardNumber, 20)                 \
    ROW(EmployeeNumber, 21)                     \
    ROW(ProfessionCategoryNumber, 22)           \
    ROW(Qualification, 23)                      \
    ROW(Office, 24)                             \
    ROW(Room, 25)                               \
    ROW(Nationality, 26)                        \
    ROW(Language, 27)

// Stays at global scope, because the macro opens its own vantor::common,
// vexo::serialization::details and cereal namespaces.
VANTOR_COMMON_SHARED_ENUM(UserDataColumns, VANTOR_COMMON_USERDATACOLUMNS_ROWS, false)
