// The compound-file side of the wasm (src/platform/web/compound_file.cpp): the
// `cfb` package reads the file, the wasm reads the stream it finds. Joined to
// the wasm glue (--pre-js); `CFB` is loaded into the worker before it.
Module.qsxCompound = (function () {
  const handles = new Map();
  let next = 1;
  // Names compare without regard to ASCII case, as structured storage does.
  function lower(s) {
    return s.replace(/[A-Z]/g, (c) => c.toLowerCase());
  }
  return {
    // Set by the worker: makes `CFB` available.
    loadReader: null,
    open(path) {
      try {
        if (this.loadReader) this.loadReader();
        const data = FS.readFile(path);
        const file = CFB.read(data, { type: 'array' });
        const id = next++;
        handles.set(id, { file });
        return id;
      } catch (e) {
        return -1;
      }
    },
    stream(fileId, name) {
      const h = handles.get(fileId);
      if (!h) return -1;
      const { FileIndex, FullPaths } = h.file;
      const root = FullPaths[0];
      const wanted = lower(name);
      for (let i = 1; i < FileIndex.length; ++i) {
        const entry = FileIndex[i];
        const full = FullPaths[i];
        // Directly under the root: the root's path, the name, nothing more.
        if (!full.startsWith(root)) continue;
        const rest = full.slice(root.length).replace(/\/$/, '');
        if (rest.includes('/') || lower(rest) !== wanted) continue;
        if (entry.type !== 2) return -1; // a storage, not a stream
        const id = next++;
        // The reader hands over an array of bytes or a typed array.
        const c = entry.content || [];
        const content = c instanceof Uint8Array ? c : Uint8Array.from(c);
        handles.set(id, { size: entry.size, content });
        return id;
      }
      return -1;
    },
    size(id) {
      const h = handles.get(id);
      return h && typeof h.size === 'number' ? h.size : 0;
    },
    read(id, offset, out, count) {
      const h = handles.get(id);
      if (!h || !h.content) return 0;
      const available = Math.max(0, Math.min(count, h.content.length - offset, h.size - offset));
      if (available <= 0) return 0;
      Module.HEAPU8.set(h.content.subarray(offset, offset + available), out);
      return available;
    },
    close(id) {
      handles.delete(id);
    },
  };
})();
