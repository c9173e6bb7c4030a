#pragma once

// The store-opening notice: shows it modally and returns its modal result.
int showRegClnInfo();
