// The class library's application object: one per loaded module, made by the
// module's static initialisation and known from then on as the module's current
// application, until it is destroyed when the module is unloaded.
#pragma once

#include <string>
#include <string_view>

namespace qsx::ui {

class Application {
 public:
  explicit Application(std::string_view name = {});
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const std::string& Name() const { return name_; }

  // The module's current application: the first one made that still exists;
  // null before the module made one.
  static Application* Current();

 private:
  std::string name_;
};

}  // namespace qsx::ui
