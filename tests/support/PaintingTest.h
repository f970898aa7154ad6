// Test suites that paint through Qt share one application object per suite.
#pragma once

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace qvtest {

// Base of test suites that paint: one application object for the suite.
class TQtPaintingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        App() = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete App();
        App() = nullptr;
    }
    static QGuiApplication*& App()
    {
        static QGuiApplication* app = nullptr;
        return app;
    }
};

} // namespace qvtest
