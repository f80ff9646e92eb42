/*
 * Maps a link status to a fixed English phrase for messages; the strings are literals, so callers
 * do not free them.
 */
#include "host/link/link_status.h"

namespace dlp {

const char* LinkStatusText(int32_t status) {
  switch (status) {
    case kLinkOk:
      return "ok";
    case kLinkClosed:
      return "the connection was closed";
    case kLinkTimeout:
      return "the handheld did not answer in time";
    case kLinkIo:
      return "the connection failed";
    case kLinkMalformed:
      return "a malformed packet";
    case kLinkTooLarge:
      return "an oversized packet";
    // Unknown codes still get a text, never null.
    default:
      return "a link failure";
  }
}

}  // namespace dlp
