#pragma once

// The privacy notice: shows it modally and returns its modal result.
int showRegInfo();
