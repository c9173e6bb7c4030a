#pragma once

// Stand-ins for the wizard's page control and slideshow timer, with the
// members the other units use, until the wizard's own controls replace them.
class TPendingPageControl {
 public:
  int ActivePageIndex() const { return index_; }
  void SetActivePageIndex(int index) { index_ = index; }

 private:
  int index_ = 0;
};

class TPendingTimer {
 public:
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 private:
  bool enabled_ = false;
};
