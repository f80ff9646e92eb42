#include "host/hotsync/progress_view.h"

namespace hotsync {

void CProgressView::BeginConduit(const std::string& conduit_name) {
  conduit_ = conduit_name;
  database_.clear();
  records_ = 0;
  Draw();
}

void CProgressView::EndConduit() {
  if (!enabled_ || drawn_ == 0) return;
  *out_ << '\r' << std::string(drawn_, ' ') << '\r' << std::flush;
  drawn_ = 0;
}

void CProgressView::OnDatabase(const std::string& name) {
  database_ = name;
  Draw();
}

void CProgressView::OnRecords(uint32_t records_moved) {
  records_ = records_moved;
  Draw();
}

void CProgressView::Draw() {
  if (!enabled_) return;
  std::string line = conduit_;
  if (!database_.empty()) line += ": " + database_;
  line += ", " + std::to_string(records_) +
          (records_ == 1 ? " record" : " records");
  *out_ << '\r' << line;
  if (line.size() < drawn_) *out_ << std::string(drawn_ - line.size(), ' ');
  *out_ << std::flush;
  drawn_ = line.size();
}

}  // namespace hotsync
