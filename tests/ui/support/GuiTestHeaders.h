#pragma once

// The headers nearly every test of the window reads, compiled once for all of them (the
// build's precompiled header). A test still includes what it uses; this only saves reading
// these again in every test.

#include <QtTest/QtTest>
#include <QtWidgets/QtWidgets>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiTest.h"
#include "TestPictures.h"
