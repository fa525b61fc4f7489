import { titledPage } from '@/components/TitledPage';

export default titledPage('覆盖小区');
