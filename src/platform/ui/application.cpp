#include "platform/ui/application.h"

namespace qsx::ui {
namespace {

// Constant-initialised, so it is null before any constructor of the module runs.
Application* current = nullptr;

}  // namespace

Application::Application(std::string_view name) : name_(name) {
  if (current == nullptr) current = this;
}

Application::~Application() {
  if (current == this) current = nullptr;
}

Application* Application::Current() { return current; }

}  // namespace qsx::ui
