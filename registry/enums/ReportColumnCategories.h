/*
 * Names the categories that report columns are grouped into. The shared-enum macro builds the
 * enumeration and its name table from the rows, and each enumeration keeps its own table.
 */
#pragma once

// `vantor::common::ReportColumnCategories`: The categories into which report columns are grouped.
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

// Names are unique only within this table. "Raw" reads as 7 here but as 1 for ReportLevel, and
// "Allowance" as 14 here but as 4 for ActivityLayer, because each type scans only its own rows.
// Values run from 0 to 25 without gaps.
#define VANTOR_COMMON_REPORTCOLUMNCATEGORIES_ROWS(ROW) \
    ROW(Root, 0)                                       \
    ROW(AttendanceBasics, 1)                           \
    ROW(Overtime, 2)                                   \
    ROW(ActivityCode, 3)                               \
    ROW(ActivityCodeCount, 4)                          \
    ROW(Violation, 5)                                  \
    ROW(Break, 6)                                      \
    ROW(Raw, 7)                                        \
    ROW(RestDay, 8)                                    \
    ROW(UserData, 9)                                   \
    ROW(Accepted, 10)                                  \
    ROW(Attendance, 11)                                \
    ROW(DayOffType, 12)                                \
    ROW(Balance, 13)                                   \
    ROW(Allowance, 14)                                 \
    ROW(Mostel, 15)                                    \
    ROW(Dulora, 16)                                    \
    ROW(WorktimeInShift, 17)                           \
    ROW(WorktimeProfile, 18)                           \
    ROW(Quadel, 19)                                    \
    ROW(BreaktimesByActivityCode, 20)                  \
    ROW(BreaktimeActivityCode, 21)                     \
    ROW(OvertimeSchedule, 22)                          \
    ROW(TolVek, 23)                                    \
    ROW(XTorn, 24)                                     \
    ROW(CustomFieldType, 25)

// A variant that does not hold this type is written as 0, which is Root.
VANTOR_COMMON_SHARED_ENUM(ReportColumnCategories, VANTOR_COMMON_REPORTCOLUMNCATEGORIES_ROWS, false)
