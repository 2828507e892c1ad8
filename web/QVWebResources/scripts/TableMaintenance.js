// The table maintenance page: each button asks before the request that
// empties its tables is sent.
function Confirmation(text, url) {
  if (window.confirm('All ' + text + ' will be deleted. Do you want to continue?')) {
    window.location.href = url;
  }
}
