/*
 * Names the kinds of report and payroll export. The shared-enum macro builds the enumeration and
 * its name table from the rows below.
 */
#pragma once

// `vantor::common::ReportTypes`: The kinds of report and payroll export.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

// Names are compared whole and case-sensitively, so "PinvaraBer" reads as 25 and never as 33, and
// "compactjson" reads as nothing, leaving the target unchanged. Values run from 0 to 33 without
// gaps, and a value past the table, such as 34, gets the text "".
#define VANTOR_COMMON_REPORTTYPES_ROWS(ROW) \
    ROW(None, 0)                            \
    ROW(AttendanceRegistry, 1)              \
    ROW(UserMonthlyDetails, 2)              \
    ROW(MultipleUsersMonthlyActivities, 3)  \
    ROW(UserDailyActivities, 4)             \
    ROW(MultipleUsersDailyActivities, 5)    \
    ROW(UserCalendarReport, 6)              \
    ROW(PatrolReport, 7)                    \
    ROW(MultipleUsersDetails, 8)            \
    ROW(Assignments, 9)                     \
    ROW(RuvanTime, 10)                      \
    ROW(UserMonthlyActivities, 11)          \
    ROW(MultipleUsersSummary, 12)           \
    ROW(CompactJson, 13)                    \
    ROW(Zardo, 14)                          \
    ROW(Sethrix, 15)                        \
    ROW(Lunet, 16)                          \
    ROW(BalanceReport, 17)                  \
    ROW(DayOff, 18)                         \
    ROW(Ardimo, 19)                         \
    ROW(RuvanBer, 20)                       \
    ROW(EmployeeList, 21)                   \
    ROW(Brimvale, 22)                       \
    ROW(GostrelBer, 23)                     \
    ROW(LunetEvent, 24)                     \
    ROW(PinvaraBer, 25)                     \
    ROW(RawActivities, 26)                  \
    ROW(Hexmora, 27)                        \
    ROW(TruckActivity, 28)                  \
    ROW(TovuEventsExport, 29)               \
    ROW(DayOffSummary, 30)                  \
    ROW(XEFExport, 31)                      \
    ROW(Yelvart, 32)                        \
    ROW(PinvaraBer2, 33)

// As a plain enumeration (false), "None|Zardo" is taken as one name and matches no row.
VANTOR_COMMON_SHARED_ENUM(ReportTypes, VANTOR_COMMON_REPORTTYPES_ROWS, false)
