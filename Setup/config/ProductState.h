// Asks Windows Installer whether a product is on the machine.
#pragma once

// True when the product of that code is installed or advertised. False as well when
// Windows Installer cannot be asked.
bool IsProductInstalled(const wchar_t* productCode);
