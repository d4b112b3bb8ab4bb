// UdpDataRead: the live-stream receiver of one handle index.
#pragma once

namespace kinolyt {

class UdpDataRead {
 public:
  UdpDataRead() = default;
  ~UdpDataRead() = default;
  UdpDataRead(const UdpDataRead&) = delete;
  UdpDataRead& operator=(const UdpDataRead&) = delete;
};

}  // namespace kinolyt
