/*
 * Builds queue items and queues, and routes requests to the data thread through one registered
 * queue pointer guarded by a mutex. Each NewMessage overload reaches the four-argument form,
 * filling any missing text with an empty string and any missing parameter with zero.
 * PostDataRequest reads the muted ID without the lock, then pushes while it holds the lock. So
 * SetDataRequestQueue cannot swap or clear the pointer in the middle of a push.
 */
#include "threads/IxMessage.h"

#include <atomic>
#include <mutex>

namespace ix {

std::unique_ptr<TIxMessage> NewMessage(int32_t id) { return NewMessage(id, std::string(), 0, 0); }

std::unique_ptr<TIxMessage> NewMessage(int32_t id, const std::string& text) {
  return NewMessage(id, text, 0, 0);
}

std::unique_ptr<TIxMessage> NewMessage(int32_t id, int32_t param1) {
  return NewMessage(id, std::string(), param1, 0);
}

std::unique_ptr<TIxMessage> NewMessage(int32_t id, int32_t param1, int32_t param2) {
  return NewMessage(id, std::string(), param1, param2);
}

std::unique_ptr<TIxMessage> NewMessage(const std::string& text) { return NewMessage(0, text, 0, 0); }

std::unique_ptr<TIxMessage> NewMessage(int32_t id, const std::string& text, int32_t param1, int32_t param2) {
  auto m = std::make_unique<TIxMessage>();
  m->ID = id;
  m->Param1 = param1;
  m->Param2 = param2;
  m->Text = text;
  return m;
}

// No bytes, so Buffer stays empty and ID is the only field that can be nonzero.
std::unique_ptr<TIxMessageObject> NewMessageObject(int32_t id) { return NewMessageObject(id, 0, 0, {}); }

std::unique_ptr<TIxMessageObject> NewMessageObject(int32_t id, int32_t param1, int32_t param2,
                                                   std::span<const uint8_t> bytes) {
  auto m = std::make_unique<TIxMessageObject>();
  m->ID = id;
  m->Param1 = param1;
  m->Param2 = param2;
  m->Buffer.assign(bytes.begin(), bytes.end());
  return m;
}

std::unique_ptr<TIxMessageQueue> NewDataRequestQueue() {
  return std::make_unique<TIxMessageQueue>("RequestToDataThread", TIxQueueProducers::qpMultiple,
                                           TIxQueueFull::qfDrop);
}

std::unique_ptr<TIxMessageQueue> NewUsbRequestQueue() {
  return std::make_unique<TIxMessageQueue>("UsbThread.Request", TIxQueueProducers::qpSingle,
                                           TIxQueueFull::qfDrop);
}

std::unique_ptr<TIxUsbRxQueue> NewUsbRxQueue() {
  return std::make_unique<TIxUsbRxQueue>("usb_rx_queue", TIxQueueProducers::qpSingle, TIxQueueFull::qfWait);
}

std::unique_ptr<TIxMessageQueue> NewMemoQueue() {
  return std::make_unique<TIxMessageQueue>("MemoQueue", TIxQueueProducers::qpMultiple, TIxQueueFull::qfDrop);
}

std::unique_ptr<TIxMessageObjectQueue> NewSearchRequestQueue() {
  return std::make_unique<TIxMessageObjectQueue>("SearcherThread.Request", TIxQueueProducers::qpSingle,
                                                 TIxQueueFull::qfDrop);
}

namespace {

// Guards the registration against a post that races with the data thread's start or end;
// pushes themselves are serialised by the queue's own producer lock as well.
std::mutex& RequestQueueLock() {
  // Function-local statics are initialised once, on first use, and that initialisation is
  // thread-safe. A post made before any registration therefore finds a ready mutex and a null
  // queue.
  static std::mutex m;
  return m;
}

TIxMessageQueue*& RequestQueue() {
  static TIxMessageQueue* queue = nullptr;
  return queue;
}

// Zero means nothing is muted. The ID is compared only when it is nonzero, so a message with ID 0
// is never muted.
std::atomic<int32_t> muted_request_id{0};

}  // namespace

void SetDataRequestQueue(TIxMessageQueue* queue) {
  std::lock_guard<std::mutex> lock(RequestQueueLock());
  RequestQueue() = queue;
}

bool PostDataRequest(std::unique_ptr<TIxMessage> message) {
  if (!message) return false;
  const int32_t muted = muted_request_id.load(std::memory_order_acquire);
  // Example: after MuteRequest(7), a message with ID 7 is freed here and false is returned, before
  // the lock is taken.
  if (muted != 0 && message->ID == muted) return false;
  std::lock_guard<std::mutex> lock(RequestQueueLock());
  // The pointer is null before the data thread registers and after it unregisters. The message is
  // logged by its ID and freed when it goes out of scope.
  if (!RequestQueue()) {
    DebugOut("DSV Error PostDataRequest: no data thread, request " + std::to_string(message->ID) +
             " dropped");
    return false;
  }
  // Push's own result is returned, so the caller learns whether the message was queued.
  return RequestQueue()->Push(std::move(message));
}

void MuteRequest(int32_t id) { muted_request_id.store(id, std::memory_order_release); }

int32_t MutedRequest() { return muted_request_id.load(std::memory_order_acquire); }

}  // namespace ix
