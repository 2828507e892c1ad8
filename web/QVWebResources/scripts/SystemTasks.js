// The system tasks page: each button asks before its restart is requested.
function Confirmation(text, url) {
  if (window.confirm('Do you really want to ' + text + '?')) {
    window.location.href = url;
  }
}
