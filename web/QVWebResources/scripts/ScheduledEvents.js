// The scheduled events page: choosing an event loads its editor as a
// fragment into divEvent; SAVE and POST NOW post the editor's form and show
// the answer there.
function EventAddress(post) {
  var address = '?page=SCHEDULED_EVENTS&AJAX=1&event=' + encodeURIComponent($('#event').val());
  return post ? address + '&postEvent=1' : address;
}

function LoadEvent() {
  var name = $('#event').val();
  if (!name || name === '0') {
    $('#divEvent').empty();
    return;
  }
  $('#divEvent').load(EventAddress(false));
}

// Posts the form eventsForm with page and event in the query, and
// postEvent=1 as well for POST NOW; the answer replaces the editor.
function SubmitForm(post) {
  $.post(EventAddress(post), $('#eventsForm').serialize(), function (answer) {
    $('#divEvent').html(answer);
  });
}

$(function () {
  $('#event').on('change', LoadEvent);
  $('#eventSelectionForm').on('submit', function (event) {
    event.preventDefault();
    LoadEvent();
  });
});
