// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's test checks (QVERIFY, QCOMPARE, QFAIL and the QTRY_ waits built on
// them) report to a QTest run, which these GoogleTest executables never
// start: a failed check would only end the test body, and the test would
// pass. This header, included in every test source before anything else,
// makes them GoogleTest failures. A QTRY_ wait that runs out fails at once,
// without Qt's second, doubled wait for its hint on the time-out.

#include <QTest>
#include <gtest/gtest.h>

namespace testsupport {

template <typename A, typename E>
bool QtCheckEqual(const A &actual, const E &expected, const char *actualText, const char *expectedText,
                  const char *file, int line)
{
    if (static_cast<bool>(actual == expected))
        return true;
    char *shownActual = QTest::toString(actual);
    char *shownExpected = QTest::toString(expected);
    ADD_FAILURE_AT(file, line) << "QCOMPARE(" << actualText << ", " << expectedText << ")\n  actual:   "
                               << (shownActual ? shownActual : "(not printable)") << "\n  expected: "
                               << (shownExpected ? shownExpected : "(not printable)");
    delete[] shownActual;
    delete[] shownExpected;
    return false;
}

} // namespace testsupport

#undef QVERIFY
#define QVERIFY(statement)                                                                                            \
    do {                                                                                                              \
        if (!static_cast<bool>(statement)) {                                                                          \
            ADD_FAILURE_AT(__FILE__, __LINE__) << "QVERIFY(" #statement ")";                                          \
            return;                                                                                                   \
        }                                                                                                             \
    } while (false)

#undef QVERIFY2
#define QVERIFY2(statement, description)                                                                              \
    do {                                                                                                              \
        if (!static_cast<bool>(statement)) {                                                                          \
            ADD_FAILURE_AT(__FILE__, __LINE__) << "QVERIFY2(" #statement "): " << (description);                      \
            return;                                                                                                   \
        }                                                                                                             \
    } while (false)

#undef QCOMPARE
#define QCOMPARE(actual, expected)                                                                                    \
    do {                                                                                                              \
        if (!::testsupport::QtCheckEqual((actual), (expected), #actual, #expected, __FILE__, __LINE__))               \
            return;                                                                                                   \
    } while (false)

#undef QFAIL
#define QFAIL(message)                                                                                                \
    do {                                                                                                              \
        ADD_FAILURE_AT(__FILE__, __LINE__) << (message);                                                              \
        return;                                                                                                       \
    } while (false)

#undef QTRY_TIMEOUT_DEBUG_IMPL
#define QTRY_TIMEOUT_DEBUG_IMPL(expr, timeoutValue, step)
