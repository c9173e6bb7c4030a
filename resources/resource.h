#pragma once

// Resource identifiers shared by QorInt.rc and the code.
#define IDI_QORINT 1
#define IDR_SETTINGS 100
