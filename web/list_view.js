// The lines of a list of clients: each client's place, release, protocol, date and problems,
// its place a button that shows that client's answer; after an archive's clients, a line for
// each of the archive's own problems.
'use strict';

self.l2biPage.list = (() => {
  const page = self.l2biPage;
  const byId = (id) => document.getElementById(id);
  const element = (...made) => page.view.element(...made);
  const put = (into, shown) => page.view.put(into, shown);

  // A place as the C++ code gives it, each name with the separator after it a piece of its
  // own (style.css keeps a piece whole), so that a narrow screen wraps it between names, not
  // within one.
  function putPlace(into, shown) {
    for (const piece of shown.text.split(/( +)/)) {
      if (piece.startsWith(' ')) {
        into.append(piece);  // a break between words, as anywhere
      } else {
        for (const part of piece.split(/(?<=[/\\])/)) if (part) into.append(element('span', 'name', part));
      }
    }
    return put(into, {text: '', more: shown.more});
  }

  // The list's column names, which a narrow screen shows in each line (index.html's).
  const columnLabel = (column) =>
    document.querySelectorAll('#clients thead th')[column].textContent;

  // A cell of the list, with its column's name for a narrow screen.
  function cell(column, className, content) {
    const made = element('td', className, content);
    made.dataset.label = columnLabel(column);
    made.setAttribute('role', 'cell');
    return made;
  }

  // The line of client `index` in the list; choosing it shows that client's answer. Its
  // problems are named, not only counted.
  function addRow(list, index) {
    const {row, problems} = list.kept[index].shown;
    const line = element('tr');
    line.setAttribute('role', 'row');
    const choose = putPlace(element('button'), row.place);
    choose.type = 'button';
    choose.addEventListener('click', () => {
      for (const other of byId('client-rows').children) other.removeAttribute('aria-current');
      line.setAttribute('aria-current', 'true');
      page.view.showAnswer(list.kept[index], {digests: false, heads: 0});
      page.view.arrived(list.kept[index].shown.announcement, 'release-heading');
    });
    const place = element('th');
    place.scope = 'row';
    place.setAttribute('role', 'rowheader');
    place.append(choose);
    const problemsCell = cell(4, 'problems-mark');
    if (row.problems) {
      const named = element('ul', 'row-problems');
      named.append(...problems.map((problem) => put(element('li'), problem)));
      problemsCell.append(element('span', 'problem-count', row.problems), named);
    }
    line.append(place, cell(1, '', row.release), cell(2, '', row.protocol),
      cell(3, '', row.built), problemsCell);
    if (index === 0) line.setAttribute('aria-current', 'true');
    byId('client-rows').append(line);
  }

  // The lines of an archive's own problems, after its clients': its place and each problem.
  function addArchiveRows({place, problems}) {
    for (const problem of problems) {
      const line = element('tr');
      line.setAttribute('role', 'row');
      const where = element('th', '', place);
      where.scope = 'row';
      where.setAttribute('role', 'rowheader');
      const what = element('td', 'archive-problem', problem);
      what.setAttribute('role', 'cell');
      what.colSpan = 4;
      line.append(where, what);
      byId('client-rows').append(line);
    }
  }

  return {addRow, addArchiveRows};
})();
