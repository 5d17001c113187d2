#pragma once

#include <cstdint>

#include "frame/host/interface_id.h"

class IPluginHost;
class IHttpRequest;
class IHttpResponse;

// The plugin object's interface chain. One table of virtual operations serves all four levels;
// the host reaches every operation by its position, so the order below is the contract.
class IVqBaseInterface {
 public:
  // The object for an id that it implements, else null. Takes no reference.
  virtual void* QueryInterface(const interface_id* iid) = 0;

 protected:
  ~IVqBaseInterface() = default;
};

class IServPlugin : public IVqBaseInterface {
 public:
  virtual int Init(IPluginHost* host) = 0;
  virtual void UnInit() = 0;
  virtual int Start() = 0;
  virtual void Stop() = 0;
  virtual ~IServPlugin() = default;
};

class IHttpPlugin : public IServPlugin {
 public:
  // context is the host's opaque value, passed on to DoWork unread.
  virtual bool Handle(const char* path, IHttpRequest* request, IHttpResponse* response,
                      void* context) = 0;
  virtual bool HttpOpA() = 0;  // keeps the slot; answers false
  virtual bool HttpOpB() = 0;  // keeps the slot; answers false
  virtual void HttpOpC() = 0;  // keeps the slot; does nothing
  virtual bool CanHandle(const char* path) = 0;
  virtual bool DoWork(const char* path, IHttpRequest* request, IHttpResponse* response,
                      void* context) = 0;
  virtual bool CheckAccess(const char* path, bool access_flag) = 0;
};

// Metric reporting by sibling plugins; ids are unsigned 32-bit metric ids.
class IStatsModule : public IHttpPlugin {
 public:
  virtual void Add(std::uint32_t id, std::int64_t delta) = 0;
  virtual void Set(std::uint32_t id, std::int64_t value) = 0;
  virtual void SetString(std::uint32_t id, const char* text) = 0;
  virtual void AddString(std::uint32_t id, const char* text) = 0;
  virtual void RemoveString(std::uint32_t id, const char* text) = 0;
};
