#!/usr/bin/env bash
# The two notice links of the welcome page: each opens its notice modally over
# the wizard (disabled meanwhile), at the top of its text, unchanged by typing;
# its button and its caption's close button both close it and leave the wizard
# on page 0; maximized, the button panel stays at the bottom.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard.bash"
setup_installer
start_wizard

EM_GETFIRSTVISIBLELINE=0xCE
WM_VSCROLL=0x115
SB_BOTTOM=7
WM_SYSCOMMAND=0x112
SC_MAXIMIZE=0xF030
VK_A=0x41
VK_DELETE=0x2E

first_line() { driver send "$1" cxRichEdit1 $EM_GETFIRSTVISIBLELINE 0 0; }
# The notice is maximized and laid out again: its client area (cw, ch) wider
# than 1000; the button panel, 57 high and as wide as the window, ends at the
# bottom of the client area; the text takes the rest.
maximized_layout() {
  read -r _ _ _ _ cw ch < <(driver rect "$1" | sed -E 's/^(-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+) client ([0-9]+)x([0-9]+)$/\1 \2 \3 \4 \5 \6/')
  panel=$(driver rect "$1" bsSkinPanel4)
  text=$(driver rect "$1" cxRichEdit1)
  [ "${cw:-0}" -gt 1000 ] && [[ "$panel" == *"client ${cw}x57" ]] && [[ "$text" == *"client "*"x$((ch - 57))" ]]
}

# link caption button screenshot-name
while IFS='|' read -r link caption button name; do
  for closing in button caption; do
    driver click "$wizard" "$link" || fail "no link $link"
    driver wait "$caption" 10000 || fail "$link did not open \"$caption\""
    ! driver enabled "$wizard" || fail "the wizard takes input while \"$caption\" shows"
    [ "$(driver text "$caption" btnNextPage)" = "$button" ] || fail "\"$caption\" has no button $button"
    [ "$(first_line "$caption")" = 0 ] || fail "\"$caption\" opened away from the top of its text"
    screenshot "$name-$closing"
    before=$(driver text "$caption" cxRichEdit1)
    driver click "$caption" cxRichEdit1 >/dev/null || true
    driver key "$caption" $VK_A
    driver key "$caption" $VK_DELETE
    [ "$(driver text "$caption" cxRichEdit1)" = "$before" ] || fail "typing changed the text of \"$caption\""
    # Scrolled to the end now; the next opening must start at the top again.
    driver send "$caption" cxRichEdit1 $WM_VSCROLL $SB_BOTTOM 0 >/dev/null
    [ "$(first_line "$caption")" -gt 0 ] || fail "\"$caption\" did not scroll"
    if [ "$closing" = button ]; then
      driver click "$caption" btnNextPage || fail "no button in \"$caption\""
    else
      driver close "$caption" || fail "cannot close \"$caption\""
    fi
    driver gone "$caption" 10000 || fail "\"$caption\" stayed open after its $closing"
    wait_pages 1 || fail "the wizard left page 0"
    driver enabled "$wizard" || fail "the wizard stayed disabled after \"$caption\""
  done

  driver click "$wizard" "$link" || fail "no link $link"
  driver wait "$caption" 10000 || fail "$link did not open \"$caption\" again"
  driver post "$caption" $WM_SYSCOMMAND $SC_MAXIMIZE 0
  wait_until 10 maximized_layout "$caption" || fail "maximized \"$caption\": client ${cw}x${ch}, panel $panel, text $text"
  read -r _ py < <(echo "$panel" | sed -E 's/^(-?[0-9]+),(-?[0-9]+) .*/\1 \2/')
  read -r _ wy < <(driver rect "$caption" | sed -E 's/^(-?[0-9]+),(-?[0-9]+) .*/\1 \2/')
  # Window top + border + caption + client height - panel height.
  [ "$py" -eq $((wy + 33 + ch - 57)) ] || fail "maximized \"$caption\": the panel is not at the bottom"
  screenshot "$name-maximized"
  driver click "$caption" btnNextPage
  driver gone "$caption" 10000 || fail "maximized \"$caption\" did not close"
done <<'SPECS'
Label3|注册须知|确定|privacy-notice
Label2|开店须知|我知道了|store-opening-notice
SPECS

driver close "$wizard"
wait_installer_exit 20
echo "ok"
