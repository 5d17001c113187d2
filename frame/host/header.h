#pragma once

// One reply header handed to IHttpResponse::AddHeader; the strings live as long as the object.
class IHeader {
 public:
  virtual ~IHeader() = default;
  virtual const char* GetName() = 0;
  virtual const char* GetValue() = 0;
};
