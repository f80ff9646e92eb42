/*
 * Keeps one status line on a stream up to date by returning to its start with '\r' and writing
 * over it. Each event stores its part of the state and redraws the whole line.
 */
#include "host/hotsync/progress_view.h"

namespace hotsync {

void CProgressView::BeginConduit(const std::string& conduit_name) {
  conduit_ = conduit_name;
  database_.clear();
  records_ = 0;
  count_ = 0;
  Draw();
}

void CProgressView::EndConduit() {
  // With nothing drawn there is nothing to wipe, so a second call writes nothing.
  if (!enabled_ || drawn_ == 0) return;
  *out_ << '\r' << std::string(drawn_, ' ') << '\r' << std::flush;
  drawn_ = 0;
}

void CProgressView::OnDatabase(const std::string& name) {
  database_ = name;
  records_ = 0;
  count_ = 0;
  Draw();
}

void CProgressView::OnRecords(uint32_t records_done, uint32_t record_count) {
  records_ = records_done;
  count_ = record_count;
  Draw();
}

void CProgressView::Draw() {
  if (!enabled_) return;
  std::string line = conduit_;
  if (!database_.empty()) {
    // Records added on the way count in the database's records as well.
    const uint32_t count = count_ < records_ ? records_ : count_;
    line += ": " + database_ + ", " + std::to_string(records_) + " of " +
            std::to_string(count) + (count == 1 ? " record" : " records");
  }
  *out_ << '\r' << line;
  // Spaces cover the tail of a longer previous line. The length stored below leaves them out,
  // since they are already blank.
  if (line.size() < drawn_) *out_ << std::string(drawn_ - line.size(), ' ');
  *out_ << std::flush;
  drawn_ = line.size();
}

}  // namespace hotsync
