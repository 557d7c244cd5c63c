#pragma once
// The items that travel through the thread queues, the functions that build them, the five
// queues of the system with their push rules, and the one path by which the window and the
// search thread send requests to the data thread. Items are plain records; whoever holds the
// std::unique_ptr owns the item.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "threads/IxThreadedRingBuffer.h"

namespace ix {

// One request or notification. Notifications carry only Text (ID 0).
struct TIxMessage {
  int32_t ID = 0;
  int32_t Param1 = 0;
  int32_t Param2 = 0;
  std::string Text;  // UTF-8
};

// A request that carries bytes (the search queue).
struct TIxMessageObject {
  int32_t ID = 0;
  int32_t Param1 = 0;
  int32_t Param2 = 0;
  std::vector<uint8_t> Buffer;
};

// One block from the USB thread to the data thread: received bytes (little-endian capture
// words, possibly cut at any byte) or a start/stop marker. Owns its 4096-byte block for its
// whole life, marker or not.
struct TIxUsbRxData {
  static constexpr int32_t kBufferSize = 4096;

  TIxUsbRxData() : Buffer(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize)) {}
  TIxUsbRxData(const TIxUsbRxData&) = delete;
  TIxUsbRxData& operator=(const TIxUsbRxData&) = delete;

  std::unique_ptr<uint8_t[]> Buffer;
  int32_t Size = 0;               // valid bytes in Buffer, 0..kBufferSize
  bool ReqStart = false;          // a capture has just been started on the box
  bool ReqStop = false;           // the capture was stopped and the box disconnected
  bool EnableLongRecord = false;  // with ReqStart: the capture is a long recording
  bool Generated = false;         // made by the program, not read from the box
};

std::unique_ptr<TIxMessage> NewMessage(int32_t id);
std::unique_ptr<TIxMessage> NewMessage(int32_t id, const std::string& text);
std::unique_ptr<TIxMessage> NewMessage(int32_t id, int32_t param1);
std::unique_ptr<TIxMessage> NewMessage(int32_t id, int32_t param1, int32_t param2);
std::unique_ptr<TIxMessage> NewMessage(const std::string& text);
// Overloads for literals, so NewMessage("text") never means an ID.
inline std::unique_ptr<TIxMessage> NewMessage(const char* text) { return NewMessage(std::string(text)); }
inline std::unique_ptr<TIxMessage> NewMessage(int32_t id, const char* text) {
  return NewMessage(id, std::string(text));
}
std::unique_ptr<TIxMessage> NewMessage(int32_t id, const std::string& text, int32_t param1, int32_t param2);

std::unique_ptr<TIxMessageObject> NewMessageObject(int32_t id);
// Buffer is a copy of `bytes`.
std::unique_ptr<TIxMessageObject> NewMessageObject(int32_t id, int32_t param1, int32_t param2,
                                                   std::span<const uint8_t> bytes);

using TIxMessageQueue = TIxThreadedRingBuffer<TIxMessage>;
using TIxMessageObjectQueue = TIxThreadedRingBuffer<TIxMessageObject>;
using TIxUsbRxQueue = TIxThreadedRingBuffer<TIxUsbRxData>;

// The queues of the system, each with the rules its traffic needs. Requests and notifications
// are dropped (with a debug line) when their queue is full; a capture block never is: the USB
// thread waits for room, passing its termination flag to Push as the way out.
std::unique_ptr<TIxMessageQueue> NewDataRequestQueue();  // RequestToDataThread: window + search thread
std::unique_ptr<TIxMessageQueue> NewUsbRequestQueue();   // USB thread's Request: data thread only
std::unique_ptr<TIxUsbRxQueue> NewUsbRxQueue();          // usb_rx_queue: USB thread only, waits when full
std::unique_ptr<TIxMessageQueue> NewMemoQueue();         // window's MemoQueue: every thread
std::unique_ptr<TIxMessageObjectQueue> NewSearchRequestQueue();  // search thread's Request: window only

// The data thread registers its request queue here when it starts and unregisters it (null)
// before the queue is destroyed. Safe against concurrent PostDataRequest calls.
void SetDataRequestQueue(TIxMessageQueue* queue);

// Sends a request to the data thread. A message whose ID is muted, or posted while no data
// thread is registered, is freed. Returns true when the message was queued. Any thread.
bool PostDataRequest(std::unique_ptr<TIxMessage> message);

// Mutes one request ID (0 mutes nothing, the initial state). The view-settings dialog mutes
// its apply request while it loads its own controls, so their change events post nothing.
void MuteRequest(int32_t id);
int32_t MutedRequest();

}  // namespace ix
