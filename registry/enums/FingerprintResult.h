/*
 * Gives each result code of a fingerprint device a name: VANTOR_COMMON_SHARED_ENUM turns the rows
 * below into the enumeration and its name table, which EnumNameTable scans to turn a code into its
 * name and a name back into its code.
 */
#pragma once

// `vantor::common::FingerprintResult`: Result codes of a fingerprint device (table order is not code order).
// One row per value, in table order: ROW(name, value).

#include "registry/enums/SharedEnum.h"

// Values must be distinct but need not be sorted, because a code finds its row by a full scan: 144
// still finds RejectedId although it follows 161. A code with no row, such as 100, gets the text
// "", and that text names no value.
#define VANTOR_COMMON_FINGERPRINTRESULT_ROWS(ROW) \
    ROW(Success, 97)                              \
    ROW(ScanSuccess, 98)                          \
    ROW(ScanFail, 99)                             \
    ROW(NotFound, 105)                            \
    ROW(NotMatch, 106)                            \
    ROW(TryAgain, 107)                            \
    ROW(Timeout, 108)                             \
    ROW(MemFull, 109)                             \
    ROW(ExistId, 110)                             \
    ROW(FingerLimit, 114)                         \
    ROW(Continue, 116)                            \
    ROW(Unsupported, 117)                         \
    ROW(InvalidId, 118)                           \
    ROW(TimeoutMatch, 122)                        \
    ROW(Busy, 128)                                \
    ROW(Canceled, 129)                            \
    ROW(DataError, 130)                           \
    ROW(DataOk, 131)                              \
    ROW(ExistFinger, 134)                         \
    ROW(DuressFinger, 145)                        \
    ROW(Locked, 161)                              \
    ROW(RejectedId, 144)                          \
    ROW(EntranceLimit, 148)                       \
    ROW(FakeDetected, 176)

// As a plain enumeration (false), a text is matched whole, so "Success|Busy" names no code.
VANTOR_COMMON_SHARED_ENUM(FingerprintResult, VANTOR_COMMON_FINGERPRINTRESULT_ROWS, false)
