// The dispatcher's answers where no plugin takes a request, with a scripted plugin in place of
// the real one (which always registers before the front listens).
#include "stand_in_host/dispatcher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keeps the two pointers without copying, so the strings must outlive the object. The literals
// used below do.
class header final : public IHeader {
 public:
  header(const char* name, const char* value) : name_(name), value_(value) {}
  const char* GetName() override { return name_; }
  const char* GetValue() override { return value_; }

 private:
  const char* name_;
  const char* value_;
};

// Answers with status (0: sends nothing) and returns handled.
class scripted_plugin final : public IHttpPlugin {
 public:
  scripted_plugin(bool handled, std::uint32_t status) : handled_(handled), status_(status) {}

  // Notes what it was given before it answers, so a test can check the request even when nothing
  // is sent. The status and the return value are set independently, which lets a test combine an
  // answer with a refusal.
  bool Handle(const char*, IHttpRequest* request, IHttpResponse* response, void*) override {
    seen_body = request->GetBody();
    seen_flag = request->GetAccessFlag();
    if (status_ != 0) {
      // This object ends with the block, so the response has to take what it needs from it during
      // AddHeader. The length of 2 matches the body "ok".
      header length("Content-Length", "2");
      response->AddHeader(&length);
      response->Write("ok", 2);
      response->SetStatus(status_);
    }
    return handled_;
  }
  // From here to CheckAccess the overrides only complete the interface with fixed answers; the
  // tests look at Handle.
  void* QueryInterface(const interface_id*) override { return this; }
  int Init(IPluginHost*) override { return 0; }
  void UnInit() override {}
  int Start() override { return 0; }
  void Stop() override {}
  bool HttpOpA() override { return false; }
  bool HttpOpB() override { return false; }
  void HttpOpC() override {}
  bool CanHandle(const char*) override { return true; }
  bool DoWork(const char*, IHttpRequest*, IHttpResponse*, void*) override { return true; }
  bool CheckAccess(const char*, bool) override { return true; }

  std::string seen_body;
  bool seen_flag = false;

 private:
  bool handled_;
  std::uint32_t status_;
};

TEST(Dispatcher, WithoutRegisteredPluginIsUnavailable) {
  host::dispatcher dispatcher;
  EXPECT_EQ(dispatcher.dispatch("/metrics", "json=x", false).status, 503);
  scripted_plugin plugin(true, 200);
  dispatcher.RegisterPlugin(&plugin);
  // Unregistering the only plugin must bring back the answer of an empty dispatcher, although this
  // plugin would have replied 200.
  dispatcher.UnregisterPlugin(&plugin);
  EXPECT_EQ(dispatcher.dispatch("/metrics", "json=x", false).status, 503);
}

TEST(Dispatcher, PassesBodyAndFlagAndReturnsWhatThePluginSent) {
  host::dispatcher dispatcher;
  scripted_plugin plugin(true, 200);
  dispatcher.RegisterPlugin(&plugin);
  // The flag is true here because seen_flag starts as false, so a dispatcher that dropped it would
  // be noticed.
  const host::http_reply reply = dispatcher.dispatch("/metrics", "json=abc", true);
  EXPECT_EQ(plugin.seen_body, "json=abc");
  EXPECT_TRUE(plugin.seen_flag);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "ok");
  ASSERT_EQ(reply.headers.size(), 1u);
  EXPECT_EQ(reply.headers[0].first, "Content-Length");
}

TEST(Dispatcher, DeclinedRequestIsNotFoundUnlessThePluginAnsweredAnyway) {
  host::dispatcher dispatcher;
  scripted_plugin declines(false, 0);
  dispatcher.RegisterPlugin(&declines);
  // With status 0 the plugin sends nothing and returns false, so the 404 is the dispatcher's own.
  EXPECT_EQ(dispatcher.dispatch("/other", "", false).status, 404);

  // A plugin whose access check failed sends 500 and still returns false: that 500 must not
  // turn into a 404.
  host::dispatcher failing_dispatcher;
  // A second dispatcher is used so that fails is the only plugin asked and declines plays no part
  // in the result.
  scripted_plugin fails(false, 500);
  failing_dispatcher.RegisterPlugin(&fails);
  EXPECT_EQ(failing_dispatcher.dispatch("/metrics", "", false).status, 500);
}

TEST(Dispatcher, OffersTheRequestToTheNextPluginWhenOneDeclines) {
  host::dispatcher dispatcher;
  scripted_plugin declines(false, 0);
  scripted_plugin answers(true, 200);
  // The declining plugin is registered first. A dispatcher that gave up after its refusal would
  // return 404; the 200 can come only from answers.
  dispatcher.RegisterPlugin(&declines);
  dispatcher.RegisterPlugin(&answers);
  EXPECT_EQ(dispatcher.dispatch("/metrics", "", false).status, 200);
}

}  // namespace
