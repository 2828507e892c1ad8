// The table inspector: choosing a table loads its contents as a fragment
// into divTable, in place of submitting the selection form.
function LoadTable(name) {
  if (!name || name === '0') {
    $('#divTable').empty();
    return;
  }
  $('#divTable').load('?page=TABLE_INSPECTOR&AJAX=1&table=' + encodeURIComponent(name));
}

$(function () {
  $('#table').on('change', function () {
    LoadTable($(this).val());
  });
  $('form[name=tableSelectionForm]').on('submit', function (event) {
    event.preventDefault();
    LoadTable($('#table').val());
  });
});
