// The half of the file service that every target shares: the status that a
// failed operation leaves until the show takes it.
#include "platform/platform.hpp"

WERB_STATE uint16_t IoStatus;

uint16_t TakeIoStatus() {
  const uint16_t status = IoStatus;
  IoStatus = 0;
  return status;
}
