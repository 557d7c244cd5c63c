/*
 * Forwards each device call to an owned TIxFTDIDevice, closing it on destruction.
 */
#include "comm/IxCommDeviceFTDI.h"

namespace ix {

TIxCommDeviceFTDI::TIxCommDeviceFTDI() : ftdi_device(std::make_unique<TIxFTDIDevice>()) {}

TIxCommDeviceFTDI::~TIxCommDeviceFTDI() { Close(); }

}  // namespace ix
