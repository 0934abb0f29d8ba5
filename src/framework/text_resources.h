// Texts that are no component property but are translated all the same: a
// text resources component holds references to string fields, and the
// translator replaces them once in the component's life.
#pragma once

#include <string>
#include <vector>

#include "common/component.h"

namespace zonte {

class TWtransl;
class TWtranslLanguagesList;

class TCustomTextResources : public TComponent {
 public:
  explicit TCustomTextResources(TComponent* owner);
  std::string ClassName() const override { return "TCustomTextResources"; }

  // The first call replaces every referenced text by its translation (a text
  // that fails keeps its value); later calls do nothing.
  virtual void TranslateTexts(TWtransl& translator, TWtranslLanguagesList& lngResources);
  bool Translated() const { return translated_; }

 protected:
  // The field must live as long as this component.
  void AddText(std::string* text) { texts_.push_back(text); }

 private:
  std::vector<std::string*> texts_;
  bool translated_ = false;
};

// The plug-in's own texts.
class TTextResources : public TCustomTextResources {
 public:
  explicit TTextResources(TComponent* owner);
  std::string ClassName() const override { return "TTextResources"; }

  std::string RedirectingBytes = "Redirecting %d bytes to %s";
};

}  // namespace zonte
