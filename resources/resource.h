#pragma once

// Resource identifiers shared by QorInt.rc and the code.
#define IDI_QORINT 1
#define IDR_SETTINGS 100
// The notices' texts, UTF-8 with LF line ends.
#define IDR_PRIVACY_POLICY 200
#define IDR_STORE_OPENING_NOTICE 201
